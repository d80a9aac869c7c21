\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
% A bracketed group of three staves with span bars, above a staff standing alone.
music = \relative c'' { c4 d e f | g2 g | a4 g f e | d1 | e4 f g a | g2 e | d4 e f d | c1 \bar "|." }
<<
  \new StaffGroup << \new Staff \music \new Staff \transpose c c, \music \new Staff { \clef bass \transpose c c,, \music } >>
  \new Staff { \clef bass \transpose c c,,, \music }
>>
