\version "2.24.0"
\header { tagline = ##f }
% Beamed groups of 1 to 4 beams (flat and sloped, stems up and down), flags, accidentals before
% single heads and chords, articulations above and below, dotted notes. make_stem_pages.sh sets
% the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 400\mm }
straight = {
  \override Flag.stencil = #modern-straight-flag
  \override Flag.output-attributes = #(flag-attrs "straight")
}
curved = {
  \revert Flag.stencil
  \override Flag.output-attributes = #(flag-attrs "curved")
}
music = {
  \cadenzaOn \omit Staff.TimeSignature \accidentalStyle forget
  % flat beams
  \stemUp e'8[ e' e' e'] \bar "|" e'16[ e' e' e'] \bar "|" e'32[ e' e' e'] \bar "|" e'64[ e' e' e'] \bar "|"
  \stemDown a''8[ a'' a'' a''] \bar "|" a''16[ a'' a'' a''] \bar "|" a''32[ a'' a'' a''] \bar "|" a''64[ a'' a'' a''] \bar "|"
  % sloped beams
  \stemUp c'8[ e' g' b'] \bar "|" d'16[ f' a' c''] \bar "|" c''32[ a' f' d'] \bar "|" e'64[ g' b' d''] \bar "|"
  \stemDown c'''8[ a'' f'' d''] \bar "|" b'16[ d'' f'' a''] \bar "|" a''32[ f'' d'' b'] \bar "|" c''64[ e'' g'' b''] \bar "|"
  % flags, curved then straight
  \stemUp e'8 e'16 e'32 \stemDown a''8 a''16 a''32 \bar "|"
  \straight \stemUp f'8 f'16 f'32 \stemDown g''8 g''16 g''32 \curved \bar "|"
  % accidentals before single heads
  \stemNeutral fis'4 bes' c''! gisis' \bar "|" aisis' es'' d''! disis'' \bar "|" ces'' fisis'' a'! ges' \bar "|"
  % and before chords
  <cis' fis' ais'>4 <ces' es' ges'> <e'! g'! c''!> <fisis' b' disis''> \bar "|"
  % articulations above and below, stems up and down
  \stemUp g'4^> g'_> \stemDown d''^> d''_> \bar "|"
  \stemUp g'4^^ g'_^ \stemDown d''^^ d''_^ \bar "|"
  \stemUp g'4^- g'_- \stemDown d''^- d''_- \bar "|"
  \stemUp g'4^. g'_. \stemDown d''^. d''_. \bar "|"
  \stemUp g'4^\fermata g'_\fermata \stemDown d''^\fermata d''_\fermata \bar "|"
  \stemUp g'4\upbow g'\downbow \stemDown d''\upbow d''\downbow \bar "|"
  % dotted notes
  \stemUp e'4. e'8 \stemDown c''4. c''8 \stemNeutral <e' g'>4. <b' d''>8. \bar "|."
}
\score { \new Staff \music }
