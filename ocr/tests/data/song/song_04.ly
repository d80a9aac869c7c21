\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 18)
\header { title = "Harvest Home" composer = "M. Clarke" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Andante"
  f'8
  e'8
  e'4
  f'4
  f'4
  e'4
  d'4
  f'4
  g'4
  f'4
  a'4
  c''2
  b'4
  g'4
  e'4
  g'4
  f'4
  e'8
  d'8
  e'4
  d'4
  f'2
  a'4
  g'4
  a'4
  g'8
  f'8
  g'4
  b'4
  a'2
  g'4
  f'4
  f'4
  f'4
  f'2
  e'4
  e'8
  d'8
  f'4
  a'4
  g'4 ^\markup "To Coda"
  f'4
  g'2
  g'4
  g'4
  a'2
  g'2
  e'4
  e'4
  e'4
  c'4
  c'2
  c'2
  d'2
  c'1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { sil -- ver riv -- er a -- gain on hill me you flows __ _ home far we gen -- tle me __ _ _ hearts more val -- ley o -- ver gen -- tle __ _ _ flows home the val -- ley ev -- er __ _ _ to hearts to sun -- shine riv -- ers will qui -- et __ _ me riv -- er still "birds." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA } \new PianoStaff << \new Staff { \clef treble <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 } \new Staff { \clef bass g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 } >> >> \layout { } }
