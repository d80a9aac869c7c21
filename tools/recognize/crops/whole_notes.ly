\version "2.24.0"
% Whole notes at 18 pt, alone and stacked in chords of thirds, in spaces, on lines and on ledger lines.
#(set-global-staff-size 18)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 70 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \time 4/4
    f'1 | <e' g' b'>1 | a''1 | <g'' b''>1 | c'1 | <a c' e'>1 | e''1 | <c'' e'' g''>1 | \break
    d'1 | <f' a' c''>1 | b''1 | <d'' f'' a''>1 | a1 | <b d' f'>1 | g'1 | <a' c'' e''>1 \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
