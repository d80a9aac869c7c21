#!/bin/sh
# Engraves stem_kinds.ly at 300 dpi as 1-bit G4 TIFFs at staff sizes of 14, 20 and 26 pt (staff
# spaces of about 15, 21 and 27 pixels) and writes each page's truth, measured from LilyPond's SVG
# output of the same score; then the benchmark's dense page. A developer step: needs lilypond,
# ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 14 20 26; do
  name=stem_kinds_$size
  printf '#(set-global-staff-size %s)\n\\include "stem_kinds.ly"\n' $size > "$tmp/$name.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
  convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
  lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
  ./measure_stems.py $name "$tmp/$name.svg" > $name.txt
done

# The stem detectors' benchmark page: eight piano systems.
lilypond -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/dense_piano" dense_piano.ly
convert "$tmp/dense_piano.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 dense_piano.tif
