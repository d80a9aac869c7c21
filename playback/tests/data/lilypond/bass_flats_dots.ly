\version "2.24.0"
\score {
  \new Staff {
    \clef bass \key es \major \time 2/4 \tempo 4 = 100
    c4 bes,8. as,16 |
 es4. r8 |
 g,2 |

  }
  \midi { }
}
