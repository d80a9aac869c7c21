\version "2.24.0"
% A 6/8 tune with an eighth upbeat whose first section ends in a five-eighth measure at a double
% repeat barline, the second section opening with a one-eighth pickup after it.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \key g \major \time 6/8
    \repeat volta 2 {
      \partial 8 d'8 |
      g'4 a'8 b'4 c''8 | d''4 b'8 g'4 d'8 | e'4 fis'8 g'4 a'8 | b'4 g'8 d'4. |
      g'4 a'8 b'4 c''8 | d''4 b'8 g'4 e'8 | d'4 fis'8 a'4 fis'8 | \break
      g'4. g'4
    }
    \repeat volta 2 {
      b'8 |
      d''4 d''8 e''4 d''8 | c''4 b'8 a'4 g'8 | fis'4 g'8 a'4 b'8 | c''4 a'8 fis'4 d'8 |
      d''4 d''8 e''4 d''8 | c''4 b'8 a'4 fis'8 | g'4. g'4
    } }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
