\version "2.24.0"
\header { tagline = ##f }
% Heads on stems in a piano system: quarters, halves and eighths up and down, dotted notes, chords
% of two to four notes with seconds, accidentals in chords, ledger-line notes above and below, two
% voices sharing a head, a stem line carrying two voices, and a beam across the staves.
% make_stem_chord_pages.sh sets the staff size before including this file.
\include "stem_truth.ly"
\paper { indent = 0 paper-height = 400\mm ragged-right = ##f }
upper = {
  \cadenzaOn \omit Staff.TimeSignature \accidentalStyle forget \autoBeamOff
  \stemUp e'4 \stemDown c''4 \stemUp g'2 \stemDown b'2 \stemUp f'8 \stemDown d''8 \bar "|"
  \stemUp a'4. \stemDown e''4. \stemUp g'2. \stemDown c''8. \bar "|"
  \stemNeutral <f' g'>4 <b' c'' e''>4 <e' f' a' c''>4 <d'' e'' f''>2 \bar "|"
  <cis' e' gis'>4 <bes' des'' f''>4 <fis' a' b' dis''>4 <c'' ees'' g''>2 \bar "|"
  a''4 c'''4 e'''4 <a'' c'''>4 \bar "|"
  << { \voiceOne c''4 e''4 } \\ { \voiceTwo c''4 e''4 } >> \oneVoice \bar "|"
  << { \voiceOne e''4 d''4 } \\ { \voiceTwo \once \override NoteColumn.force-hshift = #1.0 b'4
     \once \override NoteColumn.force-hshift = #1.0 a'4 } >> \oneVoice \bar "|"
  \stemNeutral g'8[ b' \change Staff = "down" \stemUp e8 c] \change Staff = "up" \bar "|."
}
lower = {
  \cadenzaOn \omit Staff.TimeSignature \accidentalStyle forget \autoBeamOff \clef bass
  \stemUp g,4 \stemDown e4 \stemUp b,2 \stemDown d2 \stemUp a,8 \stemDown f8 \bar "|"
  \stemUp c4. \stemDown g4. \stemUp b,2. \stemDown e8. \bar "|"
  \stemNeutral <a, b,>4 <d e g>4 <g, a, c e>4 <f g a>2 \bar "|"
  <fis, a, cis>4 <d f aes>4 <a, cis d fis>4 <e g bes>2 \bar "|"
  e,4 c,4 a,,4 <c, e,>4 \bar "|"
  c4 e4 \bar "|"
  g4 f4 \bar "|"
  s2 \bar "|."
}
\score {
  \new PianoStaff << \new Staff = "up" \upper \new Staff = "down" \lower >>
}
