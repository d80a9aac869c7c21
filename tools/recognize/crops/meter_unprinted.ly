\version "2.24.0"
% A waltz whose time signature is not printed: its measures add up to 3/4.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff \with { \omit TimeSignature } { \clef treble \key f \major \time 3/4
    f'4 a'4 c''4 | bes'2 g'4 | a'4 c''4 f''4 | e''2. | \break
    d''4 bes'4 g'4 | c''4 a'4 f'4 | g'4 e'4 c'4 | f'2. \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
