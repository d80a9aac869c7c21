% Included by stem_kinds.ly: tags the stems, beams, heads, flags, accidentals, scripts and dots
% in the SVG output with what the truth file needs (each stem gets a number its marks refer to).
#(define stem-ids (make-weak-key-hash-table))
#(define stem-next 0)
#(define (stem-id stem)
   (if (not (ly:grob? stem)) "-1"
       (let ((id (hashq-ref stem-ids stem)))
         (if id (number->string id)
             (begin (hashq-set! stem-ids stem stem-next)
                    (set! stem-next (1+ stem-next))
                    (number->string (1- stem-next)))))))
#(define (num x) (number->string (exact->inexact x)))
#(define (extent-attrs g)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0))))
     `((data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
#(define (head-of g) (let ((p (ly:grob-parent g Y))) (if (grob::has-interface p 'note-head-interface) p #f)))
#(define (stem-attrs g)
   `((class . "Stem") (data-id . ,(stem-id g))
     (data-dir . ,(number->string (ly:grob-property g 'direction)))
     (data-log . ,(number->string (ly:grob-property g 'duration-log)))
     (data-beamed . ,(if (ly:grob? (ly:grob-object g 'beam)) "1" "0"))))
#(define (head-attrs g)
   `((class . "NoteHead") (data-stem . ,(stem-id (ly:grob-object g 'stem)))
     (data-pos . ,(number->string (ly:grob-property g 'staff-position))) . ,(extent-attrs g)))
#(define (accidental-attrs g)
   (let ((h (head-of g)))
     `((class . "Accidental") (data-alt . ,(num (ly:grob-property g 'alteration)))
       (data-stem . ,(if h (stem-id (ly:grob-object h 'stem)) "-1"))
       (data-pos . ,(if h (number->string (ly:grob-property h 'staff-position)) "0")) . ,(extent-attrs g))))
#(define (column-stem g)
   (let loop ((p (ly:grob-parent g X)))
     (cond ((not (ly:grob? p)) #f)
           ((ly:grob? (ly:grob-object p 'stem)) (ly:grob-object p 'stem))
           (else (loop (ly:grob-parent p X))))))
#(define (script-attrs g)
   `((class . "Script") (data-name . ,(let ((s (ly:grob-property g 'script-stencil)))
                                        (if (pair? s) (cadr s) "none")))
     (data-dir . ,(number->string (ly:grob-property g 'direction)))
     (data-stem . ,(stem-id (column-stem g))) . ,(extent-attrs g)))
#(define (flag-attrs style)
   (lambda (g) `((class . "Flag") (data-style . ,style)
                 (data-stem . ,(stem-id (ly:grob-parent g X))) . ,(extent-attrs g))))
#(define (dots-attrs g)
   (let ((h (head-of g)))
     `((class . "Dots") (data-stem . ,(if h (stem-id (ly:grob-object h 'stem)) "-1")) . ,(extent-attrs g))))
\layout {
  \context {
    \Score
    \override Stem.output-attributes = #stem-attrs
    \override Beam.output-attributes = #'((class . "Beam"))
    \override NoteHead.output-attributes = #head-attrs
    \override Accidental.output-attributes = #accidental-attrs
    \override Script.output-attributes = #script-attrs
    \override Flag.output-attributes = #(flag-attrs "curved")
    \override Dots.output-attributes = #dots-attrs
  }
}
