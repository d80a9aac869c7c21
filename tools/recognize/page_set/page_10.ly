\version "2.24.0"
% page_10 of the recognition page set (seed 74): satb, accidentals beams chords dynamics hairpins rests slurs ties tuplets
#(set-global-staff-size 18)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new ChoirStaff <<
    \new Staff { \clef treble \key bes \major \time 4/4 g'8\ff\>~ g'8( b'4) f'4 <c' e' g'>8 <dis' f' a'>8\! | f'4\mf <f' a' c''>2 f'8 f'8 | e'1 | \break bes2.\>( a16) a8 r16 | \tuplet 3/2 { d'8 d'8 c'8 } c'8( c'16 fes'16 a'8 fes'8 g'16) a'16 d''8 | <g''>4( g''4) g''16 <f'' g''>16 g''16~ g''16 r4 | \break \tuplet 3/2 { g''8 f''8 f''8 } c''8\< <g' b' d''>16 g'16~ g'4 g'8~ g'8\! | <c'' e'' g''>16\< c''16( e''16)~ e''16 g''8 r8 g''4 r8 r8 | f''4 d''4 e''4( r8 d''8) | \bar "|." }
    \new Staff { \clef treble \key bes \major \time 4/4 \tuplet 3/2 { e'8 e'8 c'8 } <e' g' b'>8\< <b d' f'>8( d'4) d'16 g'16 fis'16 d'16\! | ees'8\>( r8 <g' b' d''>4 b'8) r8 r4 | <f' a' c''>8\pp( ges'16) c''16 c''16 <b' d'' f''>16 e''16 b'16~ b'8 <a' c'' e''>16 d''16 d''8 <a' c'' e''>8 | \break g'16\< <g' b' d''>8( <g' b' d''>16 a'8) g'16 r16 f'8 eis'8 a'16 <d'' f'' g''>16 a'8\! | f'2. f'16( f'8 d'16) | a4~ a2 a8 <a c' e'>8 | \break b8(~ b8) bes8 r8 <e' g' b'>8 r8 a'8 r8 | e'8 f'16 g'16 fis'2. | e'16\ff( g'8 a'16) b'8 d''8 <b' d'' f''>4 f'16 fes'16 g'8 | \bar "|." }
    \new Staff { \clef bass \key bes \major \time 4/4 r4 aes,2\pp b,4 | g,16( r16 f,8 e,16 e,8 dis,16) d,8~ d,8 d,8 des,8 | d,16\mf e,8( e,16 fis,4)~ fis,8 r16 b,16 f,16 e,8 d,16 | \break g,2. a,16 c8 a,16 | \tuplet 3/2 { a,8 ges,8 c8 } r4 d2 | a,4 g,8 f,16 d,16 d,8 f,8 ges,8 c16~ c16 | \break fis2 b4( r8 b16~ b16) | c'4 d'4~ d'8( a8 e16) fis8 f16 | f16\p\> d16 a,8( b,4) b,2\! | \bar "|." }
    \new Staff { \clef bass \key bes \major \time 4/4 r2. r8 g8\mf | bes16 g16~ g16~ g16 r16 b8 f16(~ f8 f8 e8) e8 | d4( d8 cis16) d16 c16 e8~ e16 d8 a,16 g,16 | \break a,16\mf~ a,8 r16 b,2 r8 f,8 | r1 | fes,8( dis,16)~ dis,16 e,8 d,8 d,8 g,8 r8 a,16 f,16 | \break \tuplet 3/2 { dis,8 ges,8 g,8 } a,8 g,16( c16) e16~ e16 f8~ f8 g8 | \tuplet 3/2 { c'8 d'8 a8 } c'4 b2 | g16~ g16 fis8 e16( e8 g16 c'16 a16~ a8) f8 g16 a16 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
