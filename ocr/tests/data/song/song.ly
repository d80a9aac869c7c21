\version "2.24.0"
#(set-default-paper-size "a4")

\header {
  title = "Evening Song"
  composer = "Traditional"
  tagline = ##f
}

melody = \relative c' {
  \clef treble \key g \major \time 3/4
  d4 g a | b2 g4 | a4 b c | d2. |
  e4 d c | b2 a4 | g4 a fis | g2. |
  d4 g a | b2 g4 | a4 b c | d2. |
  e4 d c | b2 a4 | g4 fis a | g2. \bar "|."
}

words = \lyricmode {
  When the eve -- ning shad -- ows fall
  and the qui -- et birds are still,
  we will sing a gen -- tle song
  o -- ver val -- ley, field and hill.
}

\score {
  <<
    \new Voice = "tune" { \melody }
    \new Lyrics \lyricsto "tune" { \words }
  >>
  \layout { }
}
