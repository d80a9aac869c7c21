\version "2.24.0"
\header { tagline = ##f }
% Piano and choir systems, one score each, for the time-signature vote over a system: 3/4 and 6/8
% on the piano, common time and 2/4 in the choir, and a piano system whose lower stave lacks its
% time signature; make_vote_pages.sh sets the staff size.
\paper { indent = 0 ragged-right = ##f paper-height = 400\mm top-margin = 10\mm bottom-margin = 10\mm
         score-system-spacing.basic-distance = #14 }
\layout { \context { \Score \omit BarNumber } }
pianoSystem = #(define-music-function (time up down) (pair? ly:music? ly:music?)
  #{ \new PianoStaff << \new Staff { \time #time #up } \new Staff { \clef bass \time #time #down } >> #})
choirSystem = #(define-music-function (time s a t b) (pair? ly:music? ly:music? ly:music? ly:music?)
  #{ \new ChoirStaff << \new Staff { \time #time #s } \new Staff { \time #time #a }
                        \new Staff { \clef "treble_8" \time #time #t } \new Staff { \clef bass \time #time #b } >> #})
