#!/bin/sh
# Paints the stem kinds score (built through the model by build/tools/stemfontpages) in the
# program's music font at zooms of 75, 105 and 135 % (staff spaces of 15, 21 and 27 pixels),
# thresholds each page to a 1-bit G4 TIFF and writes its truth from the score's records. A
# developer step: needs the optimised build (scripts/build.sh) and ImageMagick.
set -e
cd "$(dirname "$0")"
bin=../../../../build/tools
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bin/stemfontpages" --enf "$tmp/stem_font.enf"
for pair in 15:75 21:105 27:135; do
  space=${pair%:*}
  zoom=${pair#*:}
  name=stem_font_$space
  "$bin/enfdump" --png "$tmp/$name.png" --zoom $zoom "$tmp/stem_font.enf"
  convert "$tmp/$name.png" -colorspace Gray -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
  "$bin/stemfontpages" --truth $name $zoom > $name.txt
done
