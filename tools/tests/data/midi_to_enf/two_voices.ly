\version "2.24.0"
% Two staves, a melody in eighths and a bass in halves, 3/4 then 4/4, in G major.
\score {
  <<
    \new Staff { \key g \major \time 3/4 \tempo 4 = 100 d''8 e'' fis'' g'' a''4 | b''2. | \time 4/4 g''1 }
    \new Staff { \clef bass \key g \major \time 3/4 g,2. | d2. | \time 4/4 g,1 }
  >>
  \midi { }
}
