\version "2.24.0"
% page_42 of the recognition page set (seed 198042): quartet, accidentals beams chords dynamics hairpins rests slurs ties voltas
#(set-global-staff-size 18)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new StaffGroup <<
    \new Staff { \clef treble \key fis \major \time 2/2 a'8 b'4( g'8)~ g'16 f'4.~ f'16 | f'8\sf b'8 r8 gis'8( g'8 <f' a' c''>4) <g' b' d''>16 r16 | \repeat volta 2 { a'16\mp\< g'8 bis'16~ bis'8(~ bis'8) c''8 r16 ces''8 c''8 d''16\! | \break e''8\>(~ e''16 fis''16 <c'' e'' g''>8 <b' d'' f''>16 cis''16 d''8) e''8 c''8 <b' d'' f''>8\! | <e'' g''>8\< <eis'' g''>16 e''4( d''16) g''4. f''8\! | } \alternative { { r2 e''4 <d'' f'' g''>4\! | } { \break } } g''1\ff | g''8\pp\< g''8 e''8( d''16 r16 r8 e''8) d''16~ d''8 e''16\! | <fis'' g''>8( d''4. a'8~ a'8 a'8 <d'' f'' g''>16) g''16 | \bar "|." }
    \new Staff { \clef treble \key fis \major \time 2/2 <eis' g' b'>4\mf\> fes'4 r8 e'4(~ e'16 f'16\!) | cis'8( b16) a16 r8 c'16 bis16 ais8 <bes d' f'>4 a8 | \repeat volta 2 { b1 | \break b8 <a c' e'>16 a8( b8) <a c' e'>16 <a c' e'>2 | r8 <a c' e'>4( r8 d'4 c'8) b8\! | } \alternative { { r16 r8 a8\mf(~ a16) bes16 e'16 <ces' e' g'>16 d'4. c'16 | } { \break } } f'1 | e'16\<( f'8 g'16 c''16) <fes'' g''>8 f''16 <g''>16 f''4. f''16\! | d''8\pp\> a'4 b'8( r4 f'8 a'16) g'16\! | \bar "|." }
    \new Staff { \clef alto \key fis \major \time 2/2 a4\<~ a16 a8 d'16 r4. g'8\! | r8 d'8 d'8 a16 c'16~ c'4 bis8 r16 ces'16 | \repeat volta 2 { r8 e'8( d'8) f'8 e'8 r4 c'8 | \break r8 g4( f8) a2\! | g8~ g4 f8( a8)~ a8 bes4 | } \alternative { { r8 dis'8 g'16(~ g'16 b'8 b'16 r16 g'8) f'16 e'8 d'16 | } { \break } } d'2\sf r16 ees'4( f'8) eis'16 | g'16\> g'4.~ g'16 b'16 b'4 f'8 e'16\! | des'16(~ des'16)~ des'16 r8 d'16 g'16 e'16 d'8 a4 f8 | \bar "|." }
    \new Staff { \clef tenor \key fis \major \time 2/2 g1 | a4 gis8( f8) g16 a8 e4 a16 | \repeat volta 2 { a8~ a4. r4 c'4 | \break f'8( e'16) d'16 e'16 b16 b16 b16 r2 | a4( f8 r8 b4) e'4 | } \alternative { { g'4\> f'8 g'8 eis'16 c'8 ees'16 c'16 r8 b16\! | } { \break } } e'4( r8 b8 cis'4.~ cis'8) | r2 e'8 f'16 dis'8 b8 e'16 | g'1\mf | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
