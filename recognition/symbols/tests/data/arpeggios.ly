% Arpeggios beside chords of two to five notes, in treble and bass. make_whole_note_pages.sh
% engraves it at 20 pt; every Arpeggio is tagged in the SVG output with its extent.
\version "2.24.0"
#(define (num x) (number->string (exact->inexact x)))
#(define (arpeggio-attrs g)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0))))
     `((class . "Arpeggio") (data-label . "0")
       (data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
\paper {
  indent = 0
  ragged-right = ##f
  tagline = ##f
  system-system-spacing.basic-distance = #16
}
\layout {
  \context { \Score \override Arpeggio.output-attributes = #arpeggio-attrs
             \remove "Bar_number_engraver" }
}
\score {
  \new Staff {
    \clef treble \time 4/4
    <c' e' g'>1\arpeggio | <e' g' c'' e''>2\arpeggio <f' a' d''>2\arpeggio | <g' b' d'' g''>1\arpeggio |
    <c' e' g' c'' e''>1\arpeggio | <d' a'>2\arpeggio <e' b' e''>2\arpeggio |
  }
}
\score {
  \new Staff {
    \clef bass \time 4/4
    <c e g>1\arpeggio | <g, d g b>1\arpeggio | <e, b, e g>2\arpeggio <f, c f a>2\arpeggio |
  }
}
