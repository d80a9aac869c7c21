\version "2.24.0"
% E major: chords whose naturals follow a barline, as a key's cancellation would, and after them
% notes that keep the key's sharps.
#(set-global-staff-size 22)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \key e \major \time 3/8
    e'4 b'8 | <d'' f'' g''>4 e''8 | fis''8 cis''8 gis''8 | fis'4 cis''8 | <f' a' c''>4 e'8 | \break
    gis'8 cis''8 fis''8 | <c'' f''>4 b'8 | fis''8 cis''8 gis'8 | <d' f' a'>4 gis'8 | fis'8 cis''8 gis''8 | e'4. \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
