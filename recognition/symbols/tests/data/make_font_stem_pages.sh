#!/bin/sh
# Paints the stem kinds score and the stem chords score (built through the model by
# build/tools/stemfontpages) in the program's music font at zooms of 75, 105 and 135 % (staff
# spaces of 15, 21 and 27 pixels), thresholds each page to a 1-bit G4 TIFF and writes its truth
# from the score's records. A developer step: needs a build of the tools (TOOLS, by default the
# optimised build of scripts/build.sh) and ImageMagick.
set -e
cd "$(dirname "$0")"
bin=${TOOLS:-../../../../build/tools}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for score in stem_font stem_font_chords; do
  option=
  [ $score = stem_font_chords ] && option=--chords
  "$bin/stemfontpages" $option --enf "$tmp/$score.enf"
  for pair in 15:75 21:105 27:135; do
    space=${pair%:*}
    zoom=${pair#*:}
    name=${score}_$space
    "$bin/enfdump" --png "$tmp/$name.png" --zoom $zoom "$tmp/$score.enf"
    convert "$tmp/$name.png" -colorspace Gray -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
    "$bin/stemfontpages" $option --truth $name $zoom > $name.txt
  done
done
