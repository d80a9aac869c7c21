\version "2.24.0"
% page_07 of the recognition page set (seed 74): single, accidentals arpeggios beams dynamics hairpins rests slurs ties
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef bass \key ees \major \time 3/8 g16\sf\< d16 f4\! | e8 g4 | c'4. | c'16\p\>( d'16 d'16) b16 c'16 d'16\! | \break aes16( f16) g16 c'16 d'16 r16 | c'4( d'16 a16) | g8\> g8 ais8\! | e4. | \break d4\f r8 | c8( b,8 b,16) r16 | a,8 f,4 | b,4. | \break a,4( e,16 d,16) | d,8 d,8 e,8 | d,16 dis,16 d,8 e,8 | a,16\p\< g,16 r8 r8 | \break aes,8 a,16 r16 b,8 | c8 e4 | d8\sf\<( e8 cis8\!) | b,8( r8 c16~ c16) | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
