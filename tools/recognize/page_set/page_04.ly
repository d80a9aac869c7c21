\version "2.24.0"
% page_04 of the recognition page set (seed 74): piano, accidentals beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key ees \major \time 2/4 d'8\sf\>( c'8 c'8 bes8\!) | c'8\mp\>( a8)~ a16 ais8 a16\! | a16\sf aes8( <b d' f'>16) e'4 | \break <f' a' c''>8 g'16~ g'16 b'8~ b'8 | <c'' e'' g''>16\sf\> <b' d'' f''>8 d''16 <b' d'' f''>16( a'8) r16 | r8 <g' b' d''>8 f'16 f'16~ f'16 r16 | \break g'8\sf\>(~ g'8) ees'8~ ees'8\! | f'16\f( r8 <g' b' d''>16 c''8) e''8 | f''4\p ees''16( d''8) <dis'' f'' g''>16 | \break <e'' g''>16\> ges''8 g''16 gis''8( g''16) f''16\! | g''8 f''8 r4 | c''8\< c''8 d''16 c''8 <e'' g''>16\! | \bar "|." }
    \new Staff { \clef bass \key ees \major \time 2/4 b,4\f\< d16 f16 e8\! | <g b d'>2 | <b d'>16( r8 c'16)~ c'16 <d'>16 d'16 a16 | \break <e g b>4\< d8 c8\! | <a, c e>16 gis,16 r16 f,16( r8 aes,8) | g,4( r16 r8 <b, d f>16) | \break a,2\p | f,4\sf\<~ f,16 d,16( <d, f, a,>16) e,16\! | <f, a, c>2 | \break e,4\p( d,8)~ d,8 | d,8~ d,8( f,8) <d, f, a,>8 | d,2 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
