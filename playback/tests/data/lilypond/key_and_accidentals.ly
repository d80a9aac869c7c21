\version "2.24.0"
\score {
  \new Staff {
    \clef treble \key g \major \time 3/4 \tempo 4 = 75
    g'4 fis'8 e'8 d'4 |
 f'4 fis'4 f'4 |
 <g' b'>2. |

  }
  \midi { }
}
