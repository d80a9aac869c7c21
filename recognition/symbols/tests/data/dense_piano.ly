\version "2.24.0"
\header { tagline = ##f }
% A dense page for the stem detectors' benchmark: eight piano systems of beamed runs, flagged
% notes, chords with accidentals and articulations.
#(set-global-staff-size 16)
\paper { indent = 0 system-count = 8 ragged-last-bottom = ##f }
rightHand = \relative c'' {
  c16[ d e fis] g8[-. a-.] bes4-> <c, es g>8 r |
  d32[ e fis g a b cis d] e16[ d c b] a8.-- g16 fis4^\fermata |
  <a cis e>4-^ b8[ ges] f16 e d c b4_. |
}
leftHand = \relative c {
  \clef bass c8[ g' e g] c,[ g' e g] |
  <d a' f'>4-> d8 e16 fis g4 g,_\fermata |
  a16[ b c d] e8[ fis] gis4-- a, |
}
upper = { \time 4/4 \repeat unfold 8 \rightHand \bar "|." }
lower = { \time 4/4 \repeat unfold 8 \leftHand \bar "|." }
\new PianoStaff << \new Staff \upper \new Staff \lower >>
