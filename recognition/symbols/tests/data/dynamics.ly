% The nine dynamics the mark lists know, below and above single staves and between the staves of
% a grand staff. make_dynamics_pages.sh engraves it at three staff sizes; each DynamicText is tagged
% in the SVG output with its text and stencil extent for the truth.
\version "2.24.0"
#(define (num x) (number->string (exact->inexact x)))
#(define (dynamic-attrs g)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0))))
     `((class . "DynamicText") (data-text . ,(markup->string (ly:grob-property g 'text)))
       (data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
\paper {
  indent = 0
  ragged-right = ##f
  tagline = ##f
  system-system-spacing.basic-distance = #16
}
\layout {
  \context { \Score \override DynamicText.output-attributes = #dynamic-attrs
             \override DynamicText.self-alignment-X = #CENTER
             \remove "Bar_number_engraver" }
}
notes = { c''4 d''4 e''4 f''4 | g''4 a''4 g''4 f''4 | e''2 r2 | }
dyns = { c''4\pp d''4\p e''4\mp f''4\fp | g''4\mf a''4\f g''4\ff f''4\sfz | e''2\sf r2 | }
\score {
  <<
    \new Staff { \clef treble \time 4/4 \dynamicDown \dyns \break
                 \dynamicUp \transpose c'' c' \dyns \break }
  >>
}
\score {
  \new PianoStaff <<
    \new Staff { \clef treble \time 4/4 \notes }
    \new Dynamics { s4\pp s4\p s4\mp s4\fp | s4\mf s4\f s4\ff s4\sfz | s2\sf s2 | }
    \new Staff { \clef bass \time 4/4 c2 g,2 | c2 g,2 | c1 | }
  >>
}
