% Whole notes on every line and space of the stave, up to three ledger lines above and below, and
% whole-note chords with seconds, in treble and bass. make_whole_note_pages.sh engraves it at three
% staff sizes; every NoteHead is tagged in the SVG output with its staff position and extent.
\version "2.24.0"
#(define (num x) (number->string (exact->inexact x)))
#(define (head-attrs g)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0))))
     `((class . "NoteHead") (data-label . ,(number->string (ly:grob-property g 'staff-position)))
       (data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
\paper {
  indent = 0
  ragged-right = ##f
  tagline = ##f
  system-system-spacing.basic-distance = #16
}
\layout {
  \context { \Score \override NoteHead.output-attributes = #head-attrs
             \remove "Bar_number_engraver" }
}
\score {
  \new Staff {
    \clef treble \time 4/4
    e'1 | f'1 | g'1 | a'1 | b'1 | c''1 | d''1 | e''1 | f''1 | \break
    g''1 | a''1 | b''1 | c'''1 | d'''1 | e'''1 | \break
    d'1 | c'1 | b1 | a1 | g1 | f1 | \break
    <e' f'>1 | <a' b'>1 | <g' a' c''>1 | <c'' d'' f''>1 | <d' e'>1 | <e'' f'' a''>1 |
  }
}
\score {
  \new Staff {
    \clef bass \time 4/4
    g,1 | a,1 | b,1 | c1 | d1 | e1 | f1 | g1 | a1 | \break
    b1 | c'1 | d'1 | f,1 | e,1 | d,1 | \break
    <g, a,>1 | <c d f>1 | <f g>1 | <b, c e>1 |
  }
}
