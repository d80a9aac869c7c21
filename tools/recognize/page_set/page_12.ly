\version "2.24.0"
% page_12 of the recognition page set (seed 74): piano, accidentals beams chords dynamics hairpins rests slurs ties voltas
#(set-global-staff-size 22)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key a \major \time 4/4 a'2.\sf f'8( f'16~ f'16) | c'1 | \repeat volta 2 { e'8( gis'8 b'8 a'16) d''16 f''4 r4 | \break g''8 <f'' g''>8 r2. | d''4 d''2. | } \alternative { { d''4\pp~ d''2 f''8 r8 | } { \break } } g''8( ges''16) r16 g''8 r8 g''16~ g''8 f''16 <g''>4 | <g''>1\mp | g''8\>( ges''16 <g''>16) d''2 g''4\! | \break g''4 g''8 g''8 <g''>2 | <d'' f'' g''>16 r8 c''16 a'16 r8 g'16 f'4( <f' a' c''>8 eis'8) | d'1 | \bar "|." }
    \new Staff { \clef bass \key a \major \time 4/4 e8( g8~ g8 d8~ d2) | bes,8 e8 gis2 c'4 | \repeat volta 2 { c'2.\< <d'>8 <b d'>8\! | \break d'4\< des'16( aes8 g16 d4)~ d4\! | g8\< d8 c8~ c8 e8 <c e g>16( <a, c e>16 <d f a>4\!) | } \alternative { { r2. e4\ff | } { \break } } c4(~ c4) a,2 | d8( c16 b,16) a,16 d8~ d16 c8 r8 d4 | <e g b>1 | \break <a c' d'>1 | e1 | g8 r16 <f a c'>16 e4 d8( e8) f4 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
