#!/bin/sh
# Engraves one_bar.ly at 300 dpi and staff sizes of 16, 20 and 26 pt as a 1-bit G4 TIFF and writes its truth
# from LilyPond's SVG output (measure_stems.py). A developer step: needs lilypond, ImageMagick and
# python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 26; do
  name=one_bar_$size
  printf '#(set-global-staff-size %s)\n\\include "one_bar.ly"\n' $size > "$tmp/$name.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
  convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
  lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
  ./measure_stems.py $name "$tmp/$name.svg" > $name.txt
done
