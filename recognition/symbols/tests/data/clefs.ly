\version "2.24.0"
\header { tagline = ##f }
% A staff start clef and a clef change inside the staff on every line: treble, bass, alto, tenor
% and mezzo-soprano clefs; make_clef_pages.sh sets the staff size.
\paper { indent = 0 ragged-right = ##f paper-height = 400\mm top-margin = 10\mm bottom-margin = 10\mm }
\layout {
  \context { \Score \omit BarNumber }
  \context { \Staff \omit TimeSignature explicitClefVisibility = #end-of-line-invisible }
}
clefLines = {
  \clef treble g'4 a' b' c'' \clef bass g4 a b c' \break
  \clef bass c4 d e f \clef treble c''4 d'' e'' f'' \break
  \clef alto c'4 d' e' f' \clef tenor c'4 d' e' f' \break
  \clef tenor c'4 d' e' f' \clef "mezzosoprano" c'4 d' e' f' \break
  \clef "mezzosoprano" c'4 d' e' f' \clef alto c'4 d' e' f' \break
  \clef treble e''4 f'' g'' a'' \clef alto c'4 d' e' f' \bar "|."
}
