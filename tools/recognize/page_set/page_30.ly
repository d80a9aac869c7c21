\version "2.24.0"
% page_30 of the recognition page set (seed 198030): single, accidentals arpeggios beams dynamics hairpins rests slurs ties voltas
#(set-global-staff-size 14)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef bass \key d \major \time 3/8 e4 d8 | e16\mp\> fes16( f16)~ f16 bis8\! | \repeat volta 2 { a16( b16)~ b16 f16 e8 | b,8 a,8 bis,8 | \break bes,8\> f,8( d,16)~ d,16\! | } \alternative { { d,4 d,8 | } { e,16\mf~ e,16 e,4 | } } d,8~ d,8 f,8 | \break f,4.\p | eis,4. | fis,16\mf\> d,16 r8 g,8\! | d,4. | \break e,8( f,16 e,16 d,8) | d,4.\ff | dis,4. | d,4. | \break d,4. | d,8( d,8 f,8) | d,4.\ff | d,16\pp d,16 f,8 r16 f,16 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
