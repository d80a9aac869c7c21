\version "2.24.0"
% page_09 of the recognition page set (seed 74): piano, accidentals beams dynamics hairpins rests slurs ties tuplets voltas
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key a \major \time 6/8 e'8\>~ e'16 e'8~ e'16 f'8( e'8) r16 c'16\! | b4. d'16 d'8 c'16( b16) ais16 | \repeat volta 2 { r8 d'16\pp c'8 c'16 dis'8~ dis'8 c'8 | \break r16 ais8\mf(~ ais8 a16) a4. | a8\> d'4( eis'8 d'8 e'8\!) | } \alternative { { d'8\pp d'16 c'16 b16( a16) a8 a4 | } { \break } } d'16\ff\> d'16 f'8( b'8) f'8 e'16 a'8 bis'16\! | g'8 g'4(~ g'4)~ g'8 | fis'8 g'16 fis'8 c'16( d'8) r8 b16~ b16 | \break a2.\sf | a8( b8) c'8 d'4. | r8 f'4(~ f'16) e'8~ e'16 b16 e'16\! | \bar "|." }
    \new Staff { \clef bass \key a \major \time 6/8 g4~ g16 e16 ais8~ ais4 | e16 r16 dis8 d8 d8 e16 f16 g8 | \repeat volta 2 { cis'8\mp\< b16 g8 r16 a16( e8 ces8)~ ces16\! | \break r4 e8\p c4 b,8 | c4. e16( b,16) d8 r8 | } \alternative { { eis16( r8 d16 ges8) b4 aes16 g16 | } { \break } } a4\< a8~ a4~ a8\! | d'8 ces'8 r16 d'16 d'8 c'4 | c'2.\p | \break r2. | c'4 g8 f4. | d16\sf\< d16 f8 g16~ g16 r16 f4~ f16\! | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
