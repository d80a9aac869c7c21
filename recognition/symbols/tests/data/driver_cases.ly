\version "2.24.0"
\header { tagline = ##f }
% Page driver cases, one system each: a staff with no barline at all, a piano system opening with
% its barline, a narrow last bar (one eighth in 1/8), and a staff without a clef.
% make_driver_case_pages.sh engraves it.
\paper { indent = 0 ragged-right = ##f ragged-last = ##f system-system-spacing.basic-distance = #16 }
\layout { \context { \Score \omit BarNumber } }
\score { { \cadenzaOn \autoBeamOff \omit Staff.TimeSignature
  c'4 e'4 g'4 c''4 b'4 g'4 e'4 d'4 f'4 a'4 c''4 e''4 d''4 b'4 g'4 e'4 } }
\score { \new PianoStaff << \new Staff { \clef treble \time 4/4 c''4 d''4 e''4 f''4 | g''2 e''2 | c''1 \bar "|." }
  \new Staff { \clef bass \time 4/4 c2 g,2 | e2 c2 | c1 } >> }
\score { { \time 4/4 \autoBeamOff e'4 g'4 b'4 d''4 | c''4 a'4 f'4 d'4 | e'4 g'4 b'4 d''4 | \time 1/8 c''8 \bar "|." } }
\score { { \omit Staff.Clef \time 3/4 \autoBeamOff b'4 g'4 e'4 | d''4 b'4 g'4 | a'2. | f'4 a'4 c''4 \bar "|." } }
