\version "2.24.0"
\header { tagline = ##f }
% Key signatures from seven flats to seven sharps, one per line, with the clef hidden so that the
% key search starts at the staff start; make_key_pages.sh sets the staff size and the clef.
\paper { indent = 0 ragged-right = ##f paper-height = 560\mm top-margin = 10\mm bottom-margin = 10\mm }
\layout {
  \context { \Score \omit BarNumber }
  \context { \Staff \override KeySignature.break-visibility = #begin-of-line-visible
              \override KeyCancellation.break-visibility = #all-invisible }
}
keyLines = {
  \omit Staff.Clef \omit Staff.TimeSignature
  \key ces \major s1 \break \key ges \major s1 \break \key des \major s1 \break
  \key aes \major s1 \break \key ees \major s1 \break \key bes \major s1 \break
  \key f \major s1 \break \key c \major s1 \break \key g \major s1 \break
  \key d \major s1 \break \key a \major s1 \break \key e \major s1 \break
  \key b \major s1 \break \key fis \major s1 \break \key cis \major s1 \bar "|."
}
