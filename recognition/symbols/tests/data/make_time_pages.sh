#!/bin/sh
# Engraves times.ly at 300 dpi as 1-bit G4 TIFFs at staff sizes 16, 20 and 26 pt: a time signature
# after the clef and a change of time at a barline on every line.
# A developer step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 26; do
  printf '#(set-global-staff-size %s)\n\\include "times.ly"\n\\score { \\new Staff { \\clef treble \\timeLines } }\n' \
    "$size" > "$tmp/times_$size.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/times_$size" "$tmp/times_$size.ly"
  convert "$tmp/times_$size.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 \
    "times_$size.tif"
done
