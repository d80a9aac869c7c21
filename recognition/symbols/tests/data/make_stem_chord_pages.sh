#!/bin/sh
# Engraves stem_chords.ly, beam_groups.ly, stem_extras.ly and one_bar.ly at 300 dpi as 1-bit G4
# TIFFs at staff sizes of 16, 20 and 26 pt and writes each page's truth from LilyPond's SVG output
# of the same score (measure_stems.py). A developer step: needs lilypond, ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for score in stem_chords beam_groups stem_extras one_bar; do
  for size in 16 20 26; do
    name=${score}_$size
    printf '#(set-global-staff-size %s)\n\\include "%s.ly"\n' $size $score > "$tmp/$name.ly"
    lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$name" "$tmp/$name.ly"
    convert "$tmp/$name.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $name.tif
    lilypond -I "$PWD" -dbackend=svg -o "$tmp/$name" "$tmp/$name.ly"
    ./measure_stems.py $name "$tmp/$name.svg" > $name.txt
  done
done
