\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
% Stems standing close to the barlines: up-stems (right of their heads) on the last beats and
% down-stems (left of their heads) on the first beats of the bars.
upper = \relative c'' {
  \time 4/4
  \stemDown c4 e g \stemUp <c, e>4 | \stemDown d'4 b g \stemUp <f a>4 | \stemDown e'4 c a \stemUp g4 |
  \stemDown f'4 d b \stemUp <e, g>4 \break
  \stemDown c'4 a f \stemUp <d f>4 | \stemDown b'4 g e \stemUp <c e>4 | \stemDown a'4 f d \stemUp c4 |
  \stemDown c'1 \bar "|."
}
lower = \relative c {
  \clef bass \time 4/4
  \stemDown c'4 g e \stemUp c4 | \stemDown b'4 g d \stemUp g,4 | \stemDown a'4 e c \stemUp a4 |
  \stemDown g'4 d b \stemUp g4 \break
  \stemDown f'4 c a \stemUp f4 | \stemDown e'4 c g \stemUp c4 | \stemDown f4 d b \stemUp g4 |
  \stemDown c1 \bar "|."
}
\new PianoStaff << \new Staff \upper \new Staff \lower >>
