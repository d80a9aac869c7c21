\version "2.24.0"
% page_06 of the recognition page set (seed 74): single, accidentals arpeggios beams chords dynamics hairpins rests slurs ties tuplets
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef treble \key c \major \time 2/4 <b' d'' f''>8\pp\arpeggio( r8 c''8 f''8) | <d'' f'' g''>8\arpeggio <b' d'' f''>8\arpeggio <g' b' d''>16 f'8 r16 | r16 e'8 <d' f' a'>16\arpeggio c'4\! | d'2 | \break \tuplet 3/2 { e'8 e'8 ees'8 } c'8 a8 | a4\> d'8 e'8\! | d'4\pp b8( r16 aes16) | \tuplet 3/2 { b8 d'8 a8 } r8 ais16 a16 | \break a8 r16 c'16 eis'8 <d' f' a'>8 | \tuplet 3/2 { c'8 d'8 f'8 } e'8 f'8 | f'2 | r8 ais'16\sf <a' c'' e''>16 ces''4 | \break d''2 | \tuplet 3/2 { g''8 g''8 f''8 } g''8 g''16 g''16 | <g''>8( f''8) <g''>8 fes''16 <e'' g''>16\arpeggio | e''8 e''8 <g''>4\arpeggio | \break f''4\mp( <c'' e'' g''>8\arpeggio) r8 | d''8\f e''8( <c'' e'' g''>16) c''16 g'16 f'16 | <a' c'' e''>4\mp b'4 | cis''8\> f''16( <gis''>16\arpeggio g''16) g''8 f''16\! | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
