\version "2.24.0"
% page_01 of the recognition page set (seed 74): single, accidentals beams chords dynamics hairpins rests slurs ties tuplets voltas
#(set-global-staff-size 24)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef treble \key e \major \time 3/8 <d' f' a'>16\< f'16 e'8 fes'8\! | <b' d'' f''>4 a'8 | \repeat volta 2 { e'4 f'8 | <e' g' b'>8\> d'8 g'8\! | \break c''16 r16 g'4 | } \alternative { { g'8\ff f'16 a'16( <des'' f'' g''>16 ces''16) | } { eis''8\> <f'' g''>8 f''8\! | } } r16 <g''>16 g''8~ g''8\! | \break e''8~ e''4 | <d'' f'' g''>4 ces''8 | g'4 b'16 f'16 | <g' b' d''>8\pp <b' d'' f''>4 | \break <e'' g''>8\< d''8~ d''8\! | d''8\f( c''8) r8 | a'8\ff c''4 | e''4 e''8 | \break g''4.\f | <f'' g''>16 e''16( f''8) gis''8 | f''16 e''16~ e''4 | <bes' d'' f''>16\ff( c''16) ces''4 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
