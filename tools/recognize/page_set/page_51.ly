\version "2.24.0"
% page_51 of the recognition page set (seed 198051): piano, accidentals arpeggios beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key ges \major \time 2/4 \partial 16*2 d'8 | c'8( f'16 c'16) <bis d' f'>8 ces'8 | f'4\< e'16 a'16 a'8\! | <f' a' c''>4\p <c' e' g'>8 d'16 f'16 | \break d'2 | a4\> c'16~ c'8 <d' f' a'>16\arpeggio\! | <f' a' c''>2\arpeggio | \break <g' b' d''>4\arpeggio a'4 | g'4 <b' d'' f''>8 d''8 | e''2 | \break e''2 | f''8( r16 eis''16 <f'' g''>8) g''16 r16 | <fes'' g''>8\arpeggio\<( <gis''>8\arpeggio) r8 d''8\! | \bar "|." }
    \new Staff { \clef bass \key ges \major \time 2/4 \partial 16*2 a,8 | g,4\ff\<( aes,8 c16) c16\! | <dis f a>16\< c8~ c16( <b, d f>8 <a, c e>8\!) | r16 <c e g>8\f\arpeggio r16 fis8 g8 | \break a16\< c'16( r8 r16 <g b d'>8) <a c' d'>16\arpeggio\! | fis4 e8~ e8 | d16 d16 <c e g>8\arpeggio e4 | \break eis8\ff\>( <d f a>16 a,16) c8 d8\! | c16\pp\< r8 b,16( c8) ges,8\! | c16 aes,8( r16 g,4) | \break a,16~ a,8 r16 e,16( dis,16 g,8) | a,8\mp\< e,16~ e,16 f,8( g,16 c16\!) | d8 c8 b,8 f,8 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
