\version "2.24.0"
% page_45 of the recognition page set (seed 198045): single, accidentals arpeggios beams chords dynamics hairpins rests slurs ties
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { indent = 0 ragged-bottom = ##t print-page-number = ##f }
music = {
  <<
    \new Staff { \clef bass \key ges \major \time 6/8 \partial 16*6 d8 a,4 | b,16\> d4 ces16 ces4 a,8\! | c8 g,8( r8 c8 b,16) d8 ces16 | bis,16\mf b,8~ b,8(~ b,16)~ b,4 a,8 | f,2.\f | \break r16 d,8~ d,16 <d, f, a,>16\arpeggio ees,16 f,8( <d, f, a,>16) <d, f, a,>16\arpeggio d,16 d,16 | e,8\<(~ e,16 r16 <d, f, a,>8 d,4)~ d,16 e,16\! | f,4. bes,8 d8 r8 | e4.( e8) f4 | \break a4. <e g b>8\arpeggio b,4 | f,8( dis,8 <d, f, a,>8\arpeggio) <e, g, b,>4\arpeggio f,8 | <f, a, c>8 d,8 f,8~ f,8 e,4 | r4. e,16 d,8 d,8 d,16 | \break <g, b, d>16( f,16) d,8 <d, f, a,>16 <f, a, c>16\arpeggio <b, d f>4\arpeggio a,16 r16 | b,8 r8 g,8 d,4. | d,16\< e,16 d,16 r8 d,16 f,8 <f, a, c>4\! | ees,8(~ ees,8 f,8) ges,4 r16 r16 | \break r8 d,16( d,8) d,16~ d,8 d,4 | <e, g, b,>4.\arpeggio r8 <d, f, a,>8\arpeggio f,8 | ees,8 fes,8 <des, f, a,>16\arpeggio( g,16 f,4 e,8) | g,8 ees,4 d,4( f,16 <g, b, d>16) | \bar "|." }
  >>
}
\score { \music \layout { } }
\score { \unfoldRepeats \music \midi { \tempo 4 = 60 } }
