\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 22)
\header { title = "Evening Song" composer = "M. Clarke" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Andante"
  b'4
  g'8
  b'8
  c''4
  e''4
  e''8
  e''8
  e''4
  d''4
  c''4
  d''8
  e''8
  d''4
  e''4
  c''4
  d''2
  c''2
  b'4
  a'4
  g'2
  e'2 ^\markup "To Coda"
  d'2
  d'4
  c'4
  c'4
  e'4
  d'4
  c'4
  d'2
  d'8
  e'8
  f'4
  e'4
  c'4
  d'4
  d'4
  e'4
  f'4
  g'4
  b'8
  d''8
  e''4
  c''4
  d''4
  b'4
  g'4
  a'4
  f'2
  g'2
  e'2
  c'4
  c'4
  e'4
  d'8
  c'8
  c'4
  d'4
  c'1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { through hap -- py to we gen -- tle through far me go we __ _ _ light still me we a -- way more of a -- gain are a -- gain sil -- ver me __ _ val -- ley still go the riv -- ers are __ _ we hearts still __ _ home beau -- ti -- ful moun -- tain sil -- ver more sil -- ver a -- gain "we." }
verseB = \lyricmode { of bright gold -- en ev -- er on of hearts a -- gain go __ _ _ you fields riv -- er hearts moun -- tain far birds val -- ley a -- gain go flows home __ _ birds birds riv -- er flows beau -- ti -- ful __ _ ev -- er light __ _ you will fields gold -- en val -- ley hill sun -- shine and birds hap -- "py." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA } \new Lyrics \lyricsto "v" { \verseB }  >> \layout { } }
