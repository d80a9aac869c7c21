\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 20)
\header { title = "A Summer Day" composer = "M. Clarke" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Adagio"
  f'2
  a'4
  g'4
  b'4
  a'4
  f'2
  f'4
  e'8
  d'8
  f'4
  f'4
  f'8
  a'8
  a'4
  a'4
  c''4
  b'4
  c''8
  b'8
  c''4
  b'4
  c''2
  b'2
  a'4 ^\markup "To Coda"
  c''4
  d''4
  b'4
  d''2
  e''4
  e''4
  d''4
  e''8
  e''8
  e''4
  e''4
  e''8
  e''8
  e''4
  e''4
  e''4
  e''4
  e''4
  e''4
  e''4
  d''8
  e''8
  e''4
  e''4
  e''4
  e''4
  e''4
  d''4
  c''4
  b'4
  c''8
  b'8
  g'4
  a'4
  c''4
  e''4
  e''4
  e''4
  d''1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { riv -- er a -- way far __ _ light me more on will fields fields qui -- et sing hearts __ _ _ on me birds gold -- en me and we will go __ _ val -- ley home o -- ver a -- way morn -- ing __ _ morn -- ing you val -- ley fields val -- ley on more more moun -- tain me moun -- tain sing __ _ the to gen -- tle "more." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA }  >> \layout { } }
