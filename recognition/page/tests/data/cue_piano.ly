\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
cue = \relative c'' {
  \time 4/4
  c4 d e f | g1 | e4 d c d | c1 \break
  e4 f g a | g1 \bar "||" f4 e d c | c1 \bar "|."
}
upper = \relative c'' {
  \time 4/4
  c2 e | g1 | f2 d | c1 \break
  e2 g | g1 \bar "||" f2 d | c1 \bar "|."
}
lower = \relative c {
  \clef bass \time 4/4
  c1 | e1 | g1 | c,1 \break
  c1 | e1 \bar "||" g1 | c,1 \bar "|."
}
<<
  \new Staff \with { \magnifyStaff #2/3 } \cue
  \new PianoStaff << \new Staff \upper \new Staff \lower >>
>>
