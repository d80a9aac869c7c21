#!/bin/sh
# Engraves whole_notes.ly (and arpeggios.ly at 20 pt) at 300 dpi as 1-bit G4 TIFFs at staff sizes of 16, 20 and 26 pt and writes
# each page's truth, measured from LilyPond's SVG output of the same score. A developer step:
# needs lilypond, ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 20 26; do
  name=whole_notes_$size
  printf '#(set-global-staff-size %s)\n\\include "whole_notes.ly"\n' $size > "$tmp/$name.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
  convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
  lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
  ./measure_heads.py "$tmp/$name.svg" > $name.txt
done

# Arpeggios beside chords, at 20 pt.
name=arpeggios_20
printf '#(set-global-staff-size 20)\n\\include "arpeggios.ly"\n' > "$tmp/$name.ly"
lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
./measure_heads.py "$tmp/$name.svg" > $name.txt
