#!/bin/sh
# Crops naturals_at_bar.tif from page 04 of the recognition page set: its second piano system, whose
# second bar opens with stacked naturals on both staves. A developer step: needs ImageMagick.
set -e
cd "$(dirname "$0")"
convert ../../../../tools/recognize/page_set/page_04.tif -crop 2480x460+0+560 +repage -type bilevel \
  -units PixelsPerInch -density 300 -compress Group4 naturals_at_bar.tif
