\version "2.24.0"
#(set-default-paper-size "a4")
#(set-global-staff-size 18)
\header { title = "Over the Hills" composer = "Traditional" tagline = ##f }
\paper { indent = 0 }
melody = {
  \clef treble \key c \major \time 4/4 \tempo "Allegretto"
  g'4
  e'4
  f'4
  a'4
  a'4
  g'4
  b'4
  c''4
  b'4
  c''4
  c''2
  c''4
  a'4
  f'4
  f'4
  g'4 ^\markup "To Coda"
  g'8
  e'8
  f'4
  a'4
  b'2
  c''4
  a'4
  b'2
  g'4
  a'4
  a'4
  c''4
  c''4
  c''4
  b'4
  c''4
  d''4
  b'4
  c''4
  a'4
  a'4
  b'4
  a'8
  b'8
  c''4
  a'4
  g'4
  a'4
  a'4
  f'4
  f'4
  g'4
  f'4
  d'4
  c'4
  c'2
  d'4
  c'4
  d'8
  c'8
  e'4
  e'4
  d'4
  f'1 ^\markup \italic "D.C. al Fine"
  \bar "|."
}
verseA = \lyricmode { you are on more hearts we go sil -- ver a -- gain riv -- ers val -- ley flows hearts __ _ _ dream -- ing gen -- tle de -- light hill dream -- ing hap -- py dream -- ing dream -- ing sun -- shine __ _ on home more __ _ _ hearts go home we and __ _ _ on will you bright hearts __ _ _ and ev -- er "fields." }
verseB = \lyricmode { the sing hill moun -- tain the gen -- tle gold -- en are are we the home through light __ _ _ qui -- et val -- ley go will hill a -- gain we the more sing we to go are __ _ bright hill on __ _ _ val -- ley dream -- ing you __ _ _ de -- light far we bright __ _ _ on sun -- shine "still." }
verseC = \lyricmode { home hap -- py riv -- ers bright o -- ver you me still a -- way qui -- et hap -- py __ _ _ are beau -- ti -- ful riv -- er me to morn -- ing me gen -- tle are hap -- py you __ _ me the go __ _ _ hap -- py beau -- ti -- ful __ _ _ still hill me me fields __ _ _ moun -- tain hap -- "py." }
verseD = \lyricmode { moun -- tain hap -- py through are moun -- tain go birds qui -- et morn -- ing through val -- ley __ _ _ moun -- tain beau -- ti -- ful far moun -- tain a -- gain to riv -- ers a -- way gold -- en __ _ will you home __ _ _ through are are hill more __ _ _ go a -- gain we hearts __ _ _ birds hearts riv -- "ers." }
\score { << \new Staff \new Voice = "v" { \melody } \new Lyrics \lyricsto "v" { \verseA } \new Lyrics \lyricsto "v" { \verseB } \new Lyrics \lyricsto "v" { \verseC } \new Lyrics \lyricsto "v" { \verseD }  >> \layout { } }
