#!/bin/sh
# Engraves clefs.ly at 300 dpi as 1-bit G4 TIFFs at staff sizes 16, 20 and 26 pt: a start clef and
# a clef change on every line.
# A developer step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 26; do
  printf '#(set-global-staff-size %s)\n\\include "clefs.ly"\n\\score { \\new Staff { \\clefLines } }\n' \
    "$size" > "$tmp/clefs_$size.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/clefs_$size" "$tmp/clefs_$size.ly"
  convert "$tmp/clefs_$size.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 \
    "clefs_$size.tif"
done
