\version "2.24.0"
% Unbeamed stems down: quarters and chords beside flagged eighths and sixteenths, whose heads lie
% right of the stem, where flags are looked for.
#(set-global-staff-size 22)
#(set! paper-alist (cons '("crop" . (cons (* 190 mm) (* 60 mm))) paper-alist))
\header { tagline = ##f }
\paper { #(set-paper-size "crop") indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
music = {
  \new Staff { \clef treble \time 3/8 \autoBeamOff
    <b' d'' f''>4 a'8 | e''4 e''8 | <g' b' d''>8 <b' d'' f''>4 | c''16 e''16 d''4 | <d'' f'' g''>4 c''8 | \break
    d''16 r16 c''4 | b'8 <c'' e''>4 | f''16 d''16 b'8 c''8 | <a' c'' e''>4. | g''4 d''8 | c''4. \bar "|." }
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
