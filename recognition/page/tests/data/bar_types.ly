\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
\relative c' {
  \time 4/4
  c4 d e f | g a b c \bar "||" c b a g \bar ".|:" f e d c \bar ":|." e f g a \bar ":|.|:" b c d c | c1 \bar "|."
}
