% Hairpins below and above a staff at several lengths and openings, triplets with brackets and
% beamed triplets with the number only, and a repeat with first and second endings.
% make_line_pages.sh engraves it at three staff sizes; every Hairpin, TupletBracket, TupletNumber
% VoltaBracket and BarLine is tagged in the SVG output with its stencil extent for the truth.
\version "2.24.0"
#(define (num x) (number->string (exact->inexact x)))
#(define (line-attrs g)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0)))
          (name (assq-ref (ly:grob-property g 'meta) 'name))
          (dir (if (eq? name 'Hairpin) (ly:grob-property g 'grow-direction) 0)))
     `((class . ,(symbol->string name)) (data-dir . ,(number->string dir))
       (data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
\paper {
  indent = 0
  ragged-right = ##f
  tagline = ##f
  system-system-spacing.basic-distance = #16
}
\layout {
  \context { \Score \override Hairpin.output-attributes = #line-attrs
             \override TupletBracket.output-attributes = #line-attrs
             \override TupletNumber.output-attributes = #line-attrs
             \override VoltaBracket.output-attributes = #line-attrs
             \override BarLine.output-attributes = #line-attrs
             \remove "Bar_number_engraver" }
}
\score {
  \new Staff { \clef treble \time 4/4
    \dynamicDown
    c''4\< d''4 e''4 f''4\! | g''2\> f''2\! | e''4 d''4\< c''4 b'4\! | c''1\> | d''1\! | \break
    \dynamicUp \override Hairpin.height = #1.2
    e'4\< f'4 g'4 a'4\! | b'2\> a'2\! | \override Hairpin.height = #0.5 g'4\< f'4 e'4 d'4\! | c'2\> d'2\! | e'1 | }
}
\score {
  \new Staff { \clef treble \time 4/4
    \override TupletBracket.bracket-visibility = ##t
    \tupletDown \tuplet 3/2 { c''4 d''4 e''4 } \tuplet 3/2 { f''4 e''4 d''4 } | c''1 |
    \tupletUp \tuplet 3/2 { e'4 f'4 g'4 } \tuplet 3/2 { a'4 g'4 f'4 } | e'1 | \break
    \revert TupletBracket.bracket-visibility \tupletNeutral
    \tuplet 3/2 { c''8 d''8 e''8 } \tuplet 3/2 { f''8 e''8 d''8 } c''2 |
    \tuplet 3/2 { e'8 f'8 g'8 } \tuplet 3/2 { a'8 g'8 f'8 } e'2 | c''1 | }
}
\score {
  \new Staff { \clef treble \time 4/4
    \repeat volta 2 { c''4 d''4 e''4 f''4 | g''1 | }
    \alternative { { a''4 g''4 f''4 e''4 | } { d''2 c''2 | } }
    e''1 | \break
    \repeat volta 2 { c''4 e''4 g''4 e''4 | }
    \alternative { { d''1 | } { c''2 e''2 | } }
    c''1 \bar "|." }
}
