\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 20)
\header { title = "Morning Light" composer = "J. Brown" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Adagio"
  f'2
  g'4
  a'4
  a'2
  b'2
  a'2
  a'2
  g'4
  f'4
  d'4
  c'4
  d'4
  e'8
  g'8
  a'4
  a'4
  c''4
  e''4
  e''4
  d''4
  e''2
  c''2
  c''4
  b'4
  c''4
  b'4
  g'8
  a'8
  b'4
  b'4
  g'4
  f'4
  f'4
  d'2
  c'2
  c'2
  c'8 ^\markup "To Coda"
  e'8
  f'4
  e'4
  d'4
  e'2
  d'2
  c'4
  d'4
  e'4
  f'4
  d'4
  c'4
  d'4
  c'4
  c'1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { hearts we go hill riv -- er bright gold -- en bright de -- light of de -- light light __ _ the we fields sing fields __ _ sil -- ver to __ _ _ hap -- py birds moun -- tain __ _ sun -- shine beau -- ti -- ful beau -- ti -- ful __ _ o -- ver are ev -- er and still a -- "way." }
verseB = \lyricmode { hill still you sil -- ver me we home you sil -- ver a -- gain to val -- ley __ _ birds a -- gain a -- gain __ _ we through flows __ _ _ o -- ver fields gen -- tle __ _ o -- ver de -- light hearts birds gen -- tle __ _ you a -- way far gold -- en flows more "the." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA } \new Lyrics \lyricsto "v" { \verseB } \new PianoStaff << \new Staff { \clef treble <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 <c' e' g'>2 <e' g'>2 } \new Staff { \clef bass g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 g,2 c2 } >> >> \layout { } }
