\version "2.24.0"
\header { tagline = ##f }
% One engraved bar for the written-score check: a quarter, a half, beamed eighths, a dotted quarter,
% a three-note eighth chord with a sharp, a down stem and a half rest.
% make_stem_chord_pages.sh sets the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 80\mm ragged-right = ##f }
{
  \cadenzaOn \omit Staff.TimeSignature \autoBeamOff
  g'4 a'2 b'8[ g'8] f'4. <e' gis' b'>8 d''4 r2 \bar "|."
}
