\version "2.24.0"
% Two pieces in one PDF, a page each: the second has a key and time of its own (E flat major,
% 2/4 after G major, 3/4). make_crops.py writes two_pieces.pdf and two_pieces.mid, the pieces'
% MIDI one after the other.
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-right = ##f ragged-bottom = ##t print-page-number = ##f }
first = \new Staff { \clef treble \key g \major \time 3/4
  g'4 b'4 d''4 | c''2 a'4 | b'4 g'4 d'4 | g'2. |
  e''4 d''4 c''4 | b'2 a'4 | g'4 fis'4 a'4 | g'2. \bar "|." }
second = \new Staff { \clef treble \key es \major \time 2/4
  es'8 g'8 bes'8 g'8 | as'4 f'4 | g'8 bes'8 es''8 bes'8 | c''4 as'4 |
  bes'8 as'8 g'8 f'8 | es'4 es'4 | as'8 c''8 f''8 d''8 | es''2 \bar "|." }
\book {
  \score { \first \layout { } }
  \pageBreak
  \score { \second \layout { } }
}
\book { \bookOutputSuffix "midi" \score { { \first \second } \midi { \tempo 4 = 60 } } }
