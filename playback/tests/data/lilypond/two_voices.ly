\version "2.24.0"
\score {
  \new Staff {
    \clef treble \key f \major \time 4/4 \tempo 4 = 60
    << { \voiceOne f''2 e''2 |
 f''1 |
 } \new Voice { \voiceTwo a'4 bes'4 c''4 bes'4 |
 a'1 |
 } >>
  }
  \midi { }
}
