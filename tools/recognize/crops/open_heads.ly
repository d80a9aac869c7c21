\version "2.24.0"
% Half, dotted-half and whole notes at 14 pt: stems up and down, on lines, in spaces and on ledger lines.
#(set-global-staff-size 14)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \time 4/4
    e'2 g'2 | b'2 d''2 | f''2. e''4 | a2 c'2 | a''2 c'''2 | d'1 | f'1 | a''1 | c'1 | \break
    b2 c'''2 | g'2. f'4 | d''2 b'2 | e''1 | b'1 | a1 | g''2 e''2 | c'''1 \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
