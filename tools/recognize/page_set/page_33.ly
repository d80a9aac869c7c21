\version "2.24.0"
% page_33 of the recognition page set (seed 198033): piano, accidentals beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 14)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key c \major \time 2/4 \partial 16*4 e'8 a'8 | <b' d'' f''>8 <d'' f'' g''>8 <f'' g''>8 g''16~ g''16 | <fes'' g''>8 <g''>16( r16 d''16) e''8 r16 | g''8\> g''8 g''4\! | \break fes''8\> r8 r16 c''16 c''8\! | r4 b'8\pp a'16~ a'16 | <g' b' d''>16\ff\< r16 <cis'' e'' g''>8 <c'' e'' g''>8 g'8\! | \break <f' a' c''>8\> r8 r4 | g'4\sf(~ g'8 f'16) <e' g' b'>16 | d'8~ d'8 g'16 r16 dis'16~ dis'16 | \break <g' b' d''>2\pp | r16 f'8\mf g'16 e'8 r16 e'16\! | d'4\mp( <e' g' b'>8) f'8 | \bar "|." }
    \new Staff { \clef bass \key c \major \time 2/4 \partial 16*4 cis4 | d2 | e8( a16) d'16 b16~ b16 a8 | b4\p\>( a8) g8\! | \break <f a c'>4( c8 b,8) | <e g b>16( des8) a,16 ais,8 b,8 | e4\< g8 a8\! | \break a8 g8 c'8 b8 | c'8 <b d'>8 <d'>4 | ces'8\>( <dis'>8) <d'>4\! | \break d'16\ff\<~ d'8 d'16( d'8) ces'8\! | d'2 | d'4 <b d'>8 c'8 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
