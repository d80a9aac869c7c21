\version "2.24.0"
\header { tagline = ##f }
% A key on every line and a change of key at the barline inside it, with the naturals that cancel
% the previous key; make_key_change_pages.sh sets the staff size.
\paper { indent = 0 ragged-right = ##f paper-height = 240\mm top-margin = 10\mm bottom-margin = 10\mm }
\layout {
  \context { \Score \omit BarNumber }
  \context { \Staff \omit TimeSignature
              explicitKeySignatureVisibility = #end-of-line-invisible
              explicitClefVisibility = #end-of-line-invisible
              \override KeyCancellation.break-visibility = #'#(#f #t #f) }
}
keyChangeLines = {
  \clef treble \key d \major d''4 e'' fis'' g'' | \key c \major c''4 d'' e'' f'' | \break
  \clef treble \key d \major d''4 e'' fis'' g'' | \key f \major f''4 g'' a'' bes'' | \break
  \clef treble \key c \major c''4 d'' e'' f'' | \key d \major d''4 e'' fis'' g'' | \break
  \clef treble \key bes \major bes'4 c'' d'' ees'' | \key g \major g'4 a' b' c'' | \break
  \clef treble \key ees \major ees''4 f'' g'' aes'' | \key aes \major aes'4 bes' c'' des'' | \break
  \clef bass \key a \major a4 b cis' d' | \key c \major c4 d e f | \break
  \clef bass \key ees \major ees4 f g aes | \key c \major c4 d e f | \break
  \clef bass \key f \major f4 g a bes | \key e \major e4 fis gis a \bar "|."
}
