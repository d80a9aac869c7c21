\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
\relative c' {
  \time 4/4
  c4 d e f | g a b c | c b a g | f e d c |
  e8 f g a b c d e | d4 b g e | c2 g' | c,1 \bar "|."
}
