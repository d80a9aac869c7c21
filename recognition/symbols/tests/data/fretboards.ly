\version "2.24.0"
\header { tagline = ##f }
% Chord diagrams over a staff for the fretboard pass: open and muted strings, dots in cells 1-4,
% and grids of 6, 5 and 4 strings.
\paper { indent = 0 paper-height = 100\mm }
\layout { \context { \Score \override FretBoard.size = #1.4 } }
\score {
  \new Staff {
    \cadenzaOn
    c''1^\markup \fret-diagram #"w:6;6-x;5-3;4-2;3-o;2-1;1-o;"
    s1
    c''1^\markup \fret-diagram #"w:6;6-3;5-2;4-o;3-o;2-o;1-3;"
    s1
    c''1^\markup \fret-diagram #"w:6;6-x;5-x;4-o;3-2;2-3;1-2;"
    s1
    c''1^\markup \fret-diagram #"w:6;6-o;5-2;4-2;3-1;2-o;1-o;"
    s1
    c''1^\markup \fret-diagram #"w:6;h:5;6-4;5-x;4-3;3-2;2-1;1-o;"
    s1
    c''1^\markup \fret-diagram #"w:5;5-x;4-o;3-2;2-2;1-2;"
    s1
    c''1^\markup \fret-diagram #"w:4;4-o;3-2;2-3;1-2;"
    s1
    \bar "|."
  }
}
