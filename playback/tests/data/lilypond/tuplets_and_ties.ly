\version "2.24.0"
\score {
  \new Staff {
    \clef treble \key c \major \time 4/4 \tempo 4 = 150
    \tuplet 3/2 { c'8 d'8 e'8 } f'4 g'2~ |
 g'4 r4 e'2 |

  }
  \midi { }
}
