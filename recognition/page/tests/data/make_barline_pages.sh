#!/bin/sh
# Engraves the barline test pages at 300 dpi as 1-bit G4 TIFFs and writes barlines.txt, the
# barlines measured from LilyPond's SVG output of the same scores (the staff pages of
# make_pages.sh are measured too, not engraved again; cue_piano is engraved only). A developer
# step: needs lilypond, ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for ly in bar_types piano_stems group_lone cue_piano; do
  lilypond -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$ly" $ly.ly
  convert "$tmp/$ly.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 $ly.tif
done
args=""
for ly in bar_types piano_stems group_lone piano choir; do
  lilypond -dbackend=svg -dinclude-settings=barline_classes.ly -o "$tmp/$ly" $ly.ly
  args="$args $ly $tmp/$ly.svg"
done
./measure_barlines.py $args > barlines.txt
