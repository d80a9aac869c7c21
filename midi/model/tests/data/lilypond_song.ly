\version "2.24.0"
\score {
  \new PianoStaff <<
    \new Staff = "upper" \with { midiInstrument = "acoustic grand" } \relative c'' {
      \key g \major \time 3/4 \tempo 4 = 100
      g4 a b | c2. \time 2/4 d8 e fis g | a2
    }
    \new Staff = "lower" \with { midiInstrument = "cello" } \relative c {
      \clef bass \key g \major \time 3/4
      g2. ~ | g2. \time 2/4 d'2 | g,2
    }
  >>
  \midi { }
}
