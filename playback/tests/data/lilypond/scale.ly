\version "2.24.0"
\score {
  \new Staff {
    \clef treble \key c \major \time 4/4 \tempo 4 = 120
    c'4 d'4 e'4 f'4 |
 g'2 r4 g'4 |
 c''1 |

  }
  \midi { }
}
