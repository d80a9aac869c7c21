\version "2.24.0"
% A choir in D major whose barlines stop at each staff: the key's sharps are no barline.
#(set-global-staff-size 18)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 110 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new ChoirStaff <<
    \new Staff { \clef treble \key d \major \time 4/4 fis'4 a'4 d''4 cis''4 | b'4 a'4 g'4 fis'4 | e'4 fis'4 g'4 a'4 | d''1 \bar "|." }
    \new Staff { \clef treble \key d \major d'4 e'4 fis'4 e'4 | d'4 d'4 e'4 d'4 | cis'4 d'4 e'4 e'4 | fis'1 }
    \new Staff { \clef "treble_8" \key d \major a4 cis'4 b4 a4 | g4 fis4 b4 a4 | a4 a4 a4 cis'4 | a1 }
    \new Staff { \clef bass \key d \major d4 a,4 b,4 a,4 | g,4 d4 e4 d4 | a,4 d4 cis4 a,4 | d1 }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
