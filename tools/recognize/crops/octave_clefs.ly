\version "2.24.0"
% Octave clefs: a treble clef with an 8 below and above, a bass clef with an 8 below.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 100 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef "treble_8" \time 4/4 c'4 e'4 g'4 c''4 | b4 d'4 g'4 f'4 | e'1 \bar "|." }
    \new Staff { \clef "treble^8" c'''4 e'''4 g'''4 c''''4 | b'''4 g'''4 f'''4 d'''4 | c'''1 }
    \new Staff { \clef "bass_8" c,4 e,4 g,4 c4 | b,,4 d,4 g,4 f,4 | e,1 }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
