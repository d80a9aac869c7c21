\version "2.24.0"
% A last system that holds a single measure, short of the page's right margin.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 80 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-last = ##t ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \key f \major \time 3/4
    f'4 a'4 c''4 | d''2 c''4 | bes'4 a'4 g'4 | a'2. | \break
    c''4 bes'4 a'4 | g'4 f'4 e'4 | f'4 g'4 a'4 | g'2. | \break
    f'2. \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
