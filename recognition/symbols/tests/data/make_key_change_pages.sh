#!/bin/sh
# Engraves keychanges.ly at 300 dpi as 1-bit G4 TIFFs at staff sizes 16, 20 and 26 pt: a key on
# every line and a change of key, with cancelling naturals, at the barline inside it.
# A developer step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 20 26; do
  printf '#(set-global-staff-size %s)\n\\include "keychanges.ly"\n\\score { \\new Staff { \\keyChangeLines } }\n' \
    "$size" > "$tmp/keychanges_$size.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/keychanges_$size" "$tmp/keychanges_$size.ly"
  convert "$tmp/keychanges_$size.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 \
    "keychanges_$size.tif"
done
