\version "2.24.0"
\header { tagline = ##f }
% Ties between single notes, in chords, across barlines and across a system break; slurs above and
% below over beamed and unbeamed groups; a phrasing slur over several bars; a tie and a slur on the
% same notes. make_tie_pages.sh sets the staff size before including this file; the stems and
% heads are tagged by stem_truth.ly, every Tie, Slur and PhrasingSlur here.
\include "stem_truth.ly"
#(define (curve-attrs g)
   `((class . ,(symbol->string (assq-ref (ly:grob-property g 'meta) 'name)))
     (data-dir . ,(number->string (ly:grob-property g 'direction))) . ,(extent-attrs g)))
\paper { indent = 0 ragged-right = ##f system-system-spacing.basic-distance = #16 }
\layout {
  \context { \Score \remove "Bar_number_engraver"
             \override Tie.output-attributes = #curve-attrs
             \override Slur.output-attributes = #curve-attrs
             \override PhrasingSlur.output-attributes = #curve-attrs }
}
\score {
  \new Staff { \clef treble \time 4/4 \autoBeamOff
    g'4 ~ g'4 c''2 ~ | c''4 e''4 ~ e''2 | <c' e'>2 ~ <c' e'>4 <f' a'>4 ~ | <f' a'>2 d''2 ~ | \break
    d''2 b'4( c''4) | e''4( d''4 c''4 b'4) | a'8[( b' c'' d'']) e''8[ d''8]( c''4) |
    \slurDown g'4( a'4 b'4 c''4) | \slurUp f''4( e''4) \slurDown a'8[( g')] f'4 | \break
    \slurNeutral c''4\( d''4 e''4 f''4 | g''2 f''2 | e''1\) |
    g'2( ~ g'4 a'4) | b'1 \bar "|." }
}
