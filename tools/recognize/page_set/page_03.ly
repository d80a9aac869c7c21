\version "2.24.0"
% page_03 of the recognition page set (seed 74): piano, accidentals beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new PianoStaff <<
    \new Staff { \clef treble \key c \major \time 3/4 f'2\> g'8 <g' b' d''>8\! | a'8\> <bes' d'' f''>8 e''8( e''8) <f'' g''>8 c''8\! | a'2. | \break b'8 <d'' f'' g''>8 e''16( f''16) g''16 <f'' g''>16 g''16 g''8 d''16 | <cis'' e'' g''>8\p( <g' b' d''>16) r16 d'4 ges'16 c''16 d''8 | c''8 a'16 r16 ges'4( a'16) b'8 a'16 | \break r16 a'16\p <g' b' d''>8 <b' d'' f''>4 b'8 b'8\! | <c'' e'' g''>4\< d''4 <ces'' e'' g''>4\! | e''16( f''16 g''16) fes''16 r16 c''16 fes''16 e''16 g''8 g''8 | \break f''8 d''8 r2 | ees''8\< e''8( r4 r16 <fis'' g''>8) <eis'' g''>16\! | e''8 d''8( gis''8) d''8 b'8 a'8 | \bar "|." }
    \new Staff { \clef bass \key c \major \time 3/4 a,2 <b, d f>4 | b,8\f c8(~ c16) r8 r16 d8 e8 | f2.\f | \break e8\>( b,16 a,16 c8) f8 e8 g16 b16\! | r8 a16 b16 d'8 r8 b8~ b16 d'16 | c'2\pp\<( a8) b8\! | \break <g b d'>16( r16 e8 f4) e8 <a c' d'>8 | b4\pp( r4 d'16) r16 r8 | d'2( c'8~ c'16 d'16) | \break r8 r8 b8 <d'>16( c'16~ c'4\!) | d'8\p d'16~ d'16 <bis d'>8 c'16 r16 <b d'>8 c'16 a16 | bes2 a4 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
