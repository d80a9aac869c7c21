\version "2.24.0"
\header { tagline = ##f }
% Stems for the bar scans: quarter, half and flagged notes with stems up and down, notes on ledger
% lines above and below the staff, chords, and a grand staff with stems reaching into the gap.
% make_bar_scan_pages.sh sets the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 160\mm }
kinds = {
  \time 4/4
  \stemUp e'4 f'2 g'8 a'16 b'16 | \stemDown c''4 d''2 e''8 f''16 g''16 |
  \stemNeutral c'''4 e'''4 g'''4 b'''4 | a4 f4 d4 b,4 |
  <c' e' g'>4 <e'' g'' c'''>2 <a c' e'>8 <f'' a'' c'''>8 | <g' b' d''>2 <d' f' a' c''>2 \bar "|."
}
upper = \relative c' {
  \time 4/4
  \stemDown c4 a8 f g4 b,4 | \stemNeutral e'8 g c e d4 c | \stemDown d,,4 b c2 \bar "|."
}
lower = \relative c' {
  \clef bass \time 4/4
  \stemUp e4 g8 c d4 e | \stemNeutral c,,8 e g c b4 a | \stemUp c'4 d e2 \bar "|."
}
\score { \new Staff \kinds }
\score { \new PianoStaff << \new Staff \upper \new Staff \lower >> }
