#!/bin/sh
# Engraves bar_scans.ly at 300 dpi as a 1-bit G4 TIFF at a staff size of 20 pt and writes its
# stem truth from LilyPond's SVG output of the same score (measure_stems.py); then the page
# of fretboard diagrams. A developer step: needs lilypond, ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 20; do
  name=bar_scans_$size
  printf '#(set-global-staff-size %s)\n\\include "bar_scans.ly"\n' $size > "$tmp/$name.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
  convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
  lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
  ./measure_stems.py $name "$tmp/$name.svg" > $name.txt
done

# The fretboard pass's page: chord diagrams over a staff.
lilypond -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/fretboards" fretboards.ly
convert "$tmp/fretboards.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 fretboards.tif
