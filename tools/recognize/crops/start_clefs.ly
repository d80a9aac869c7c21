\version "2.24.0"
% A string quartet strip at 14 pt: alto and tenor clefs are no chords.
#(set-global-staff-size 14)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 90 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new StaffGroup <<
    \new Staff { \clef alto \key f \major \time 3/4 c'4 d'4 e'4 | f'4 a'4 g'4 | f'4 e'4 d'4 | c'2. \bar "|." }
    \new Staff { \clef tenor \key f \major a4 bes4 c'4 | d'4 c'4 bes4 | a4 g4 f4 | e2. }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
