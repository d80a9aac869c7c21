\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
upper = \relative c'' {
  \time 3/4
  c4 e g | f d b | c2. | e4 d c \break
  g'4 f e | d c b | c e g | c2. \break
  a4 g f | e d c | d b g | c2. \bar "|."
}
lower = \relative c {
  \clef bass \time 3/4
  c2 e4 | g2 g,4 | c2. | c4 e g \break
  c,2 c'4 | g2 g4 | c, e g | c,2. \break
  f2 a4 | c2 c,4 | g'2 g,4 | c2. \bar "|."
}
\new PianoStaff << \new Staff \upper \new Staff \lower >>
