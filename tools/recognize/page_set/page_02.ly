\version "2.24.0"
% page_02 of the recognition page set (seed 74): single, accidentals arpeggios beams dynamics hairpins rests slurs ties
#(set-global-staff-size 24)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef treble \key d \major \time 2/4 a'2\sf | r8 a'16 d''16 c''8 a'16 d''16\! | b'8\>( e''16 g''16) g''8 g''8\! | f''8 g''8( g''8) g''16 g''16 | \break e''16 g''8( d''16) r8 e''8 | g''8 g''16( f''16 r8 g''8) | g''16\mf~ g''8~ g''16 g''8 e''16 g''16 | g''8( dis''8) r8 c''8 | \break e''4\pp( des''8)~ des''8 | c''16~ c''8 a'16 e'8 des'16 c'16 | c'8 r8 a4 | b8\< d'8( b16) b8 a16\! | \break a8\sf( b8 c'4) | b4\mf\> d'16 d'8 r16 | g'8 aes'16( d''16) d''8 b'8 | r4 e''16 r8 f''16\! | \break d''8 c''8( c''16 d''16) c''16 c''16 | des''16\p\< ces''8 e''16( gis''8 e''8\!) | d''8 a'8 bes'8 a'8 | e'8~ e'16 b16 e'8 des'8 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
