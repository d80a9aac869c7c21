#!/bin/sh
# Engraves keys.ly at 300 dpi as 1-bit G4 TIFFs: the fifteen keys in treble, bass and alto clef
# (clef hidden) at staff sizes 16, 20 and 26 pt.
# A developer step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

engrave() {  # name size clef music
  printf '#(set-global-staff-size %s)\n\\include "keys.ly"\n\\score { \\new Staff { \\clef %s \\%s } }\n' \
    "$2" "$3" "$4" > "$tmp/$1.ly"
  lilypond -I "$PWD" -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$1" "$tmp/$1.ly"
  convert "$tmp/$1.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 "$1.tif"
}
for size in 16 20 26; do
  for clef in treble bass alto; do engrave keys_${clef}_$size $size $clef keyLines; done
done
