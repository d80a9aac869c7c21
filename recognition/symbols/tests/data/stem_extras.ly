\version "2.24.0"
\header { tagline = ##f }
% Whole notes and chords of whole notes, dotted notes beside dotted rests, accidentals right after a
% key signature, and staccatos and accents between close stems.
% make_stem_chord_pages.sh sets the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 200\mm ragged-right = ##f }
\score {
  \new Staff {
    \cadenzaOn \omit Staff.TimeSignature \accidentalStyle forget \autoBeamOff
    \key d \major gis'4 f''1 <c' e' g'>1 <d'' fis''>1 \bar "|"
    \stemUp a'4. r4. \stemDown d''4. r8. \stemUp g'8. r16 \stemDown b'2. r2. \bar "|"
    \key bes \major eis''4 \stemUp c'1 \stemDown ees''4 \bar "|"
    \stemUp e'8-. f'-. g'-> a'-> \stemDown c''16-. d''-. e''-> f''-> \stemUp d'16-^ e'-- \bar "|."
  }
}
