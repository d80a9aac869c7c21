\version "2.24.0"
\header { tagline = ##f }
% Beamed groups: eighths and sixteenths, mixed groups, beams sloping up and down with stems up and
% down, beams over a rest, and a beam across the staves of a piano system.
% make_stem_chord_pages.sh sets the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 400\mm ragged-right = ##f }
upper = {
  \cadenzaOn \omit Staff.TimeSignature \autoBeamOff
  \stemUp g'8[ a' b' g'] \stemDown d''8[ c'' b' d''] \bar "|"
  \stemUp f'16[ g' a' f'] \stemDown e''16[ d'' c'' e''] \bar "|"
  \stemUp g'8[ a'16 b'] \stemDown c''16[ d'' e''8] \stemUp f'8.[ g'16] \stemDown b'16[ c''8.] \bar "|"
  \stemUp d'8[ f' a' c''] \stemDown a''8[ f'' d'' b'] \stemUp c''16[ a' f' d'] \stemDown g'16[ b' d'' f''] \bar "|"
  \stemUp g'8[ r8 a'8] \stemDown d''8[ r16 c''16 b'8] \bar "|"
  \stemNeutral g'8[ b' \change Staff = "down" \stemUp e8 c] \change Staff = "up" \bar "|."
}
lower = {
  \cadenzaOn \omit Staff.TimeSignature \autoBeamOff \clef bass
  \stemUp c8[ d e c] \stemDown a8[ g f a] \bar "|"
  \stemUp c16[ d e c] \stemDown b16[ a g b] \bar "|"
  s2 s2 \bar "|"
  s1 s2 \bar "|"
  s2 s4 \bar "|"
  s2 \bar "|."
}
\score {
  \new PianoStaff << \new Staff = "up" \upper \new Staff = "down" \lower >>
}
