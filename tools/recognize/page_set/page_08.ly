\version "2.24.0"
% page_08 of the recognition page set (seed 74): piano, accidentals beams chords dynamics hairpins rests slurs ties voltas
#(set-global-staff-size 18)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key e \major \time 6/8 r4 f'8 r8 b'4 | d''2.\p | \repeat volta 2 { d''4. g''4 g''16 g''16 | \break <f'' g''>16\pp fis''8( g''8) g''16~ g''4 <g''>8 | fis''8\mp\< c''8 <e'' g''>8( c''8 <g' b' d''>4\!) | } \alternative { { r8 d'8( fis'8) c'4 a8 | } { \break } } ais4.\<( <a c' e'>8) b16 a16 r16 b16\! | e'16\<( f'8 eis'8) g'16 e'8 g'16~ g'8 g'16\! | <f' a' c''>4 r8 e'16 b8 a8 b16 | \break c'8\mf r8 b16 <b d' f'>16 c'8 bis4 | a4 ais16 <a c' e'>16 r16 c'4~ c'16 | <c' e' g'>8\> d'16( d'8 c'16) d'8 f'16 <g' b' d''>8 a'16\! | \bar "|." }
    \new Staff { \clef bass \key e \major \time 6/8 r8 g8\mp bis8~ bis4~ bis8 | r8 f8( <g b d'>8 fes4.) | \repeat volta 2 { f8 r8 c8 g,4~ g,8 | \break <a, c e>16\sf( g,4 r16 fis,8 <e, g, b,>4) | e,4\>( a,16) r16 <c e g>16 f8 <b d'>8 a16\! | } \alternative { { f16 d8 cis8( eis16 <d f a>8) <f a c'>8 r8 | } { \break } } gis8\< a4 ges16~ ges16 e8 <e g b>8\! | d8( c4) dis8 c4 | bes,8 c4( <e g b>4 f8) | \break fis16 f8 g16( <fis a c'>8 c8 <f a c'>4) | des16 <b, d f>16 fes,8 g,8 <c e g>16 g,16~ g,8 f,8 | <a, c e>4.\ff f,8 <b, d f>4 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
