\version "2.24.0"
% Unbeamed flags: eighths and sixteenths, stems up and down, beside quarters.
#(set-global-staff-size 20)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \time 2/4 \autoBeamOff
    e'8 g'8 c''4 | b'16 a'16 g'8 f''4 | d''8 e''16 f''16 g''4 | a'8. b'16 c''4 | \break
    e''8 f'8 e''8 f'8 | g'16 a'16 b'16 c''16 d''4 | c''4 r8 a'8 | g'2 \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
