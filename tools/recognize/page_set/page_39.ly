\version "2.24.0"
% page_39 of the recognition page set (seed 198039): quartet, accidentals beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 22)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new StaffGroup <<
    \new Staff { \clef treble \key f \major \time 3/4 \partial 16*2 g'8 | c''4\pp( b'8 <c'' e'' g''>16 f''16 <d'' f'' g''>8 e''8) | e''2 <g''>8( <g''>16 <f'' g''>16) | g''4 f''8 f''8 ges''8 <g''>8 | \break g''16\pp\< f''8~ f''16~ f''8 r16 g''16 f''4\! | f''2. | r16 f''8 <f'' g''>16( c''8)~ c''8 a'8 e'8\! | \break e'4\< r16 cis'8 <bes d' f'>16 <aes c' e'>8 <a c' e'>8\! | bes2 a4 | d'2.\mp | \bar "|." }
    \new Staff { \clef treble \key f \major \time 3/4 \partial 16*2 e'8 | d'2\p~ d'4 | a4\mf\<~ a8 b8 a4\! | a8\f\> r8 a8 <a c' e'>8 <c' e' g'>8 f'8\! | \break r16 e'8\ff( e'16 r16 r8 d'16) <bes d' f'>8 r16 a16 | d'16 <d' f' a'>8( c'16 bis4 ces'16 <b d' f'>8 a16) | a2. | \break a16~ a8 ais16 b8 a16 a16( d'8 c'16) <a c' e'>16 | <aes c' e'>4 c'16(~ c'16) f'8 f'16 a'16 d''16 a'16 | c''2~ c''4 | \bar "|." }
    \new Staff { \clef alto \key f \major \time 3/4 \partial 16*2 d'8 | g'8\mp f'8 c'16 r16 g8 a16 g16 ais8 | g8\<( d16 c16) c8 c16~ c16 c8 c16~ c16\! | f4 f4( e8 f16) g16 | \break a16~ a8 bes16( gis16 b8) f16 d8 ces16 c16 | f8( b8) b8 a16 eis16 c8~ c16 c16 | f16\> g16 ais8 d'8 r8 a8 g8\! | \break c'16 d'8 cis'16( b4 r8 b8) | g8( e8 f8) g16~ g16 g8 f8 | ces16( d8 c16 e16 e8) f16 d8~ d8 | \bar "|." }
    \new Staff { \clef bass \key f \major \time 3/4 \partial 16*2 g8 | d8\<( f8) f16 e8 d16 r16 e16 c16 fis16\! | g8 f16( r16 ges16) e8 c16 a,4 | g,4\<~ g,4 r4 | \break g,2 d,4 | g,8 cis8( gis,4) r8 r8 | f,2\p b,4 | \break b,16\mp\>( r16 e16 b,16 ais,8) c8~ c4\! | f4\p r4 e8 a8 | dis'2.\p | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
