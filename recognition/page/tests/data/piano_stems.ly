\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 system-count = 3 }
% Stems standing close to the barlines: packed bars of quarters, with a down-stem (left of its
% head) on the first note and an up-stem (right of its head) on the last one of every bar.
high = \relative c'' { \stemDown c4 b \stemUp a <g b> }
low = \relative c' { \stemDown e4 d \stemUp c <b d> }
upper = { \time 4/4 \repeat unfold 24 \high \bar "|." }
lower = { \clef bass \time 4/4 \repeat unfold 24 { \transpose c c, \low } \bar "|." }
\layout { \context { \Score \override SpacingSpanner.packed-spacing = ##t } }
\new PianoStaff << \new Staff \upper \new Staff \lower >>
