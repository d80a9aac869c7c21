\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 16)
\header { title = "Winter Carol" composer = "A. Martin" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Allegro"
  e'4
  f'4
  d'2
  c'2
  c'4
  d'4
  c'4
  d'8
  d'8
  c'4
  d'4
  e'4
  g'4
  a'4
  c''4
  d''4
  b'4
  d''4
  d''4
  e''4
  e''4
  e''4
  d''4
  e''8 ^\markup "To Coda"
  e''8
  e''4
  e''4
  e''4
  e''2
  e''2
  e''8
  c''8
  d''4
  c''4
  d''4
  b'4
  c''4
  d''4
  e''4
  c''4
  d''8
  b'8
  b'4
  b'4
  c''4
  b'4
  a'4
  b'4
  a'4
  f'4
  f'4
  g'4
  a'4
  b'4
  c''2
  b'8
  c''8
  b'4
  b'4
  a'4
  g'1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { morn -- ing bright light morn -- ing on bright moun -- tain light sun -- shine sing __ _ you bright more a -- gain a -- way me on of far of go qui -- et __ _ bright flows birds __ _ ev -- er moun -- tain fields on sil -- ver far fields __ _ a -- gain and moun -- tain gold -- en bright to birds __ _ through flows hap -- "py." }
verseB = \lyricmode { gen -- tle gold -- en gen -- tle are on hill and birds hap -- py you __ _ birds are a -- gain still hearts riv -- ers light me gen -- tle gold -- en and __ _ through val -- ley __ _ a -- gain qui -- et dream -- ing hill val -- ley on __ _ riv -- ers sil -- ver morn -- ing through hearts a -- way __ _ de -- light hearts "and." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA } \new Lyrics \lyricsto "v" { \verseB } \new PianoStaff << \new Staff { \clef treble <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 } \new Staff { \clef bass g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 } >> >> \layout { } }
