\version "2.24.0"
% page_36 of the recognition page set (seed 198036): piano, accidentals arpeggios beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 26)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key e \major \time 6/8 r8 e'4 r8 <c' e' g'>4\arpeggio\! | f'16( ges'8) <d' f' a'>8 c'16 a8 <b d' f'>8\arpeggio e'8 | g'16 c''8 e''8 c''16 b'8( a'8) c''16 <des'' f'' g''>16\arpeggio | \break e''4.\> g''4 <e'' g''>16 f''16\! | g''4\pp\>( <g''>16) g''16 f''4~ f''16~ f''16\! | g''8\sf\<( <des'' f'' g''>4) d''4.\! | \break cis''8\> <b' d'' f''>16 r8 a'16 r8 <b' d'' f''>8\arpeggio a'8\! | b'16( b'8) b'8~ b'16 g'8~ g'8 r8 | r4. <f' a' c''>16 eis'8( f'8) d'16 | \break <c' e' g'>16\arpeggio\< <a c' e'>4 r16 bes4~ bes16 a16\! | r16 a8\p c'16 r8 f'8 e'4\! | c'4 e'16( cis'16)~ cis'16 b8 e'16 d'16 g'16 | \bar "|." }
    \new Staff { \clef bass \key e \major \time 6/8 b,4 d16 d16 d16 e8( <f a c'>16\arpeggio) <cis e g>16 d16 | e4\sf\> g8( e8) <gis b d'>4\arpeggio\! | f4\mp <a c' d'>16\arpeggio bes16( a4 b8) | \break a16\mf\>( <d'>8\arpeggio) b16 des'8 d'16 d'8 r8 des'16\! | <c' d'>8( cis'16 <g b d'>8) a16 ges4 b16 d'16 | d'4.( <b d'>4\arpeggio <f a c'>8) | \break bes2. | <f a c'>8\> d4 f4 bis8\! | c'4( d'16) d'16 <b d'>4. | \break c'4 des'8 c'4 d'8 | c'4 r8 r16 b8~ b8 a16 | <b d'>8\f\arpeggio\< <c' d'>16( r8 a16) bes8~ bes8 a8\! | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
