% Every rest value on the staff and shifted off it by a second voice, and "Ped." and release marks
% below a staff. make_rest_pages.sh engraves it at three staff sizes; each Rest and SustainPedal
% is tagged in the SVG output with its duration log (or text) and stencil extent for the truth.
\version "2.24.0"
#(define (num x) (number->string (exact->inexact x)))
#(define (extent-attrs g kind label)
   (let* ((st (ly:grob-property g 'stencil))
          (x (if (ly:stencil? st) (ly:stencil-extent st X) '(0 . 0)))
          (y (if (ly:stencil? st) (ly:stencil-extent st Y) '(0 . 0))))
     `((class . ,kind) (data-label . ,label)
       (data-x0 . ,(num (car x))) (data-x1 . ,(num (cdr x)))
       (data-y0 . ,(num (car y))) (data-y1 . ,(num (cdr y))))))
#(define (rest-attrs g) (extent-attrs g "Rest" (number->string (ly:grob-property g 'duration-log))))
#(define (pedal-attrs g) (extent-attrs g "SustainPedal" (markup->string (ly:grob-property g 'text))))
\paper {
  indent = 0
  ragged-right = ##f
  tagline = ##f
  system-system-spacing.basic-distance = #16
}
\layout {
  \context { \Score \override Rest.output-attributes = #rest-attrs
             \override SustainPedal.output-attributes = #pedal-attrs
             \remove "Bar_number_engraver" }
}
\score {
  \new Staff {
    \clef treble \time 4/4
    r1 | r2 r2 | r4 r4 r4 r4 | r8 r8 r8 r8 r16 r16 r16 r16 r32 r32 r32 r32 r32 r32 r32 r32 | \break
    << { r1 } \\ { c'1 } >> | << { f''2 r2 } \\ { r2 c'2 } >> |
    << { r4 f''4 r4 f''4 } \\ { c'4 r4 c'4 r4 } >> | \break
    << { r8 f''8 r8 f''8 r16 f''16 r16 f''16 r32 f''32 r32 f''32 r32 f''32 r32 f''32 } \\
       { c'8 r8 c'8 r8 c'16 r16 c'16 r16 c'32 r32 c'32 r32 c'32 r32 c'32 r32 } >> |
  }
}
\score {
  \new Staff {
    \clef bass \time 4/4 \set Staff.pedalSustainStyle = #'text
    c2\sustainOn c2\sustainOff | e2\sustainOn e2\sustainOff | g1\sustainOn | c1\sustainOff |
  }
}
