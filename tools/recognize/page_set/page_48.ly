\version "2.24.0"
% page_48 of the recognition page set (seed 198048): quartet, accidentals beams chords dynamics hairpins rests slurs ties tuplets
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  \new StaffGroup <<
    \new Staff { \clef treble \key a \major \time 3/8 eis'4.\f | <f' a' c''>8\<( b'8 c''16) a'16\! | c''8 fis''8~ fis''16 f''16 | \break r8 r8 c''8\! | <g' b' d''>4 c''8 | c''8\ff <e'' g''>4 | \break c''8 r4 | <a' c'' e''>4. | c''16\< d''16( bes'8~ bes'16) c''16\! | \bar "|." }
    \new Staff { \clef treble \key a \major \time 3/8 c''8\f <b' d'' f''>8 d''8 | <a' c'' e''>4 <c'' e'' g''>8 | d''4\mf~ d''8 | \break bes'4 c''8 | d''8( d''8) r8 | a'4 d''8 | \break f''4\<( r16 e''16\!) | <e'' g''>16\sf f''16 r16 g''16 g''16 g''16 | r8 d''8\mf f''8 | \bar "|." }
    \new Staff { \clef alto \key a \major \time 3/8 aes4. | b4 g8 | f16 ais16 a4 | \break a8 b8 d'16 a16 | des'8 c'4 | a8(~ a16) r16 c'8 | \break c'16 a16 d'8 c'8 | e'8\p d'4 | c'8 e'16 r16 gis'8 | \bar "|." }
    \new Staff { \clef tenor \key a \major \time 3/8 eis4 f8 | cis8 d4 | c8\< d8 b,8\! | \break a,8 r4 | a,16\< d16 a,8( d16 g16\!) | c'4 d'8 | \break b4~ b8 | g16\<~ g16 a8 b8\! | d'16 e'16( r8 d'16) eis'16 | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
