\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
soprano = \relative c'' { c4 b a g | a b c2 | e4 d c b | c1 \break d4 c b a | g a b2 | c4 d e d | c1 \bar "|." }
alto = \relative c' { e4 g f e | f f e2 | g4 g e g | e1 \break f4 e d c | b d g2 | e4 g g g | e1 \bar "|." }
tenor = \relative c' { g4 d' c c | c d c2 | c4 b a d | c1 \break a4 a f f | g a d2 | c4 b c b | g1 \bar "|." }
bass = \relative c { c4 g a e | f d a'2 | c4 g a g | c,1 \break d4 e f f | e f g2 | a4 g c, g' | c,1 \bar "|." }
\new ChoirStaff <<
  \new Staff \soprano
  \new Staff \alto
  \new Staff { \clef "treble_8" \tenor }
  \new Staff { \clef bass \bass }
>>
