\version "2.24.0"
% page_05 of the recognition page set (seed 74): satb, accidentals beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 20)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new ChoirStaff <<
    \new Staff { \clef treble \key d \major \time 3/8 r16 r16 r16 a'16\p( <a' c'' e''>16) ges'16 | c''8 <f'' g''>8 <g''>8 | f''4 g''8 | \break g''8( <g''>8) ges''8 | g''8\> d''16 r16 e''8\! | <e'' g''>16\> f''16( g''16 g''16 fis''8\!) | \break d''8\> r16 <b' d'' f''>16 <c'' e'' g''>8\! | a'16\ff g'16 a'16 c''16~ c''16 g'16 | a'16\> g'16 b'4\! | \bar "|." }
    \new Staff { \clef treble \key d \major \time 3/8 <f' a' c''>8 g'8 b'16 g'16 | f'8\mp r8 g'8 | r8 <a' c'' e''>8 b'16 r16 | \break g'8 <b' d'' f''>4 | g'8( g'8 f'8) | f'16 g'16 <c'' e'' g''>8 c''8 | \break <f'' g''>16\p e''16 r4 | des''16\pp <c'' e'' g''>16 aes'4 | des''16( <c'' e'' g''>16 c''8) b'16 eis''16 | \bar "|." }
    \new Staff { \clef bass \key d \major \time 3/8 r8 r16 r16 aes,8 | f,8\sf e,8 eis,8 | r8 e,8\ff d,8 | \break e,8~ e,8 r8 | d,16( d,16 ges,8 aes,8) | b,8\sf~ b,16 r16 r8 | \break a,8\p b,4 | a,8\< a,16 g,16 a,8\! | r8 e,4\mf | \bar "|." }
    \new Staff { \clef bass \key d \major \time 3/8 e4\mf a16 b16 | a8 r16 e16 r8 | b,8 c8( g,16) r16 | \break c4 b,8 | a,8 c8 a,16 d16 | g16 fis16 f16 c16 r16 d16 | \break r8 e8 c8 | b,8 c4 | d8 f4 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
