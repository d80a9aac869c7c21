% Included by make_barline_pages.sh: names the barline grobs in the SVG output.
\layout {
  \context {
    \Score
    \override BarLine.output-attributes = #'((class . "BarLine"))
    \override SpanBar.output-attributes = #'((class . "SpanBar"))
    \override SystemStartBar.output-attributes = #'((class . "SystemStartBar"))
    \override SystemStartBrace.output-attributes = #'((class . "SystemStartBrace"))
    \override SystemStartBracket.output-attributes = #'((class . "SystemStartBracket"))
  }
}
