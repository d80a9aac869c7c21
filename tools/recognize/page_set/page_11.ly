\version "2.24.0"
% page_11 of the recognition page set (seed 74): satb, accidentals beams dynamics hairpins rests slurs ties tuplets
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new ChoirStaff <<
    \new Staff { \clef treble \key g \major \time 2/2 fes'2( b'8 r8 c''8 b'8) | d''4 ees''4 g''4 f''8~ f''8 | c''2 d''8~ d''8~ d''4 | \break r8 ces''16\mp( e''8~ e''8 f''16 g''4. g''16~ g''16) | g''4\mf\< r4 g''4 g''8 g''16 g''16\! | fes''8\mp~ fes''16( d''8) e''8 b'16 e''4~ e''8 g''16 e''16 | \break e''4. b'8 f'8 d'8~ d'4 | c'16\> r8 ais8 ais8 b16( r8 c'8) e'8 r8 | a'8\> e'8 d'16 e'8 e'16 f'8 e'16( aes'8) b'8 r16 | \bar "|." }
    \new Staff { \clef treble \key g \major \time 2/2 r8 f'8 d'8 c'8 a8 r8 a8 a8\! | a16 ais4. b16 a8 d'4. | g'8 d'4.( f'8) g'8 a'16 f'8 g'16 | \break b'8( e''8)~ e''8 e''8 f''2 | e''4 e''8 c''8 bis'4( a'16) a'8 a'16 | b'4.\mf e''8 ges''2 | \break eis''4.( g''8) r8 f''8 r16 g''16 g''16 g''16 | gis''4( g''8~ g''8) g''2 | g''8\pp\> g''8 g''4 g''16 g''4. g''16\! | \bar "|." }
    \new Staff { \clef bass \key g \major \time 2/2 a,8 f,4( g,8 f,16 ges,4 e,16) f,16 e,16 | a,8\< g,4 b,16 r16 r8 d8 f8 c8\! | b,1\p | \break r8 d8\p e16 d8 e16 g2 | r4 r8 fis8\ff~ fis8( d4~ d16 cis16) | a,8\p( c8) a,4 b,8~ b,8 a,16 c8 b,16 | \break ces8\ff d4~ d8 dis8(~ dis16) a,8~ a,8 b,16 | g,8\p d,8 d,16 d,8 e,16 d,16 g,8( r8 d,16 d,16) r16 | d,2\> dis,4 f,8 r16 b,16\! | \bar "|." }
    \new Staff { \clef bass \key g \major \time 2/2 f4.\f( e16 d16)~ d8 d4 r8 | b,4 a,16 b,16( r8 c4) f16~ f8 b16 | d'1 | \break bis8(~ bis4) d'16 bis16 r4 c'8 d'8 | d'4.( r8 d'8)~ d'8 bes16 c'16 d'8 | r4 c'4( b16) c'8~ c'16 b16~ b16 b8 | \break r4. c'16 d'16 b8 ces'4 r8 | d'4\mf( c'4 d'8) dis'4~ dis'8 | c'8 b8 d'8 d'8~ d'16( c'16) bes16 c'8 d'16 d'8 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
