\version "2.24.0"
% An upbeat: the first measure holds one quarter of a 3/4 measure.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \key g \major \time 3/4 \partial 4
    d'4 | g'4 b'4 d''4 | c''4 a'4 fis'4 | g'2 b'4 | d''2 d'4 | \break
    e'4 g'4 c''4 | b'4 a'4 g'4 | fis'4 a'4 d''4 | g'2 \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
