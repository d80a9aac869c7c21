#!/bin/sh
# Engraves the staff test pages at 300 dpi as 1-bit G4 TIFFs, makes rotated and noisy copies and
# writes pages.txt (staff lines measured on the clean pages). A developer step: needs lilypond,
# ImageMagick and python3.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tiff() { convert "$1" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 "$2"; }

for ly in one_staff piano choir eight_staves; do
  lilypond -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/$ly" $ly.ly
  tiff "$tmp/$ly.png" $ly.tif
  convert "$tmp/$ly.png" "$tmp/$ly.pgm"
done

# Rotations are about the page centre, positive clockwise.
rotate() {
  convert "$tmp/$1.png" -virtual-pixel white -distort SRT "$2" "$tmp/$3.png"
  tiff "$tmp/$3.png" $3.tif
  convert $3.tif -depth 8 "$tmp/$3.pgm"
}
rotate piano 1 piano_rotated_cw
rotate choir -1 choir_rotated_ccw

# Salt and pepper on the bilevel page.
noisy() {
  convert "$tmp/$1.png" -threshold 50% -seed 12 -attenuate 0.25 +noise Impulse "$tmp/$2.png"
  tiff "$tmp/$2.png" $2.tif
}
noisy one_staff one_staff_noisy
noisy eight_staves eight_staves_noisy

{
  echo "# written by make_pages.sh: page NAME width W height H angle DEG staves N systems N spacing L"
  echo "# then per staff: left x and right x of the clean page and its five lines: y on a level page,"
  echo "# a:b for y = a + b x on a rotated one"
  ./measure_pages.py one_staff 1 "$tmp/one_staff.pgm" 0 one_staff_noisy -
  ./measure_pages.py piano 3 "$tmp/piano.pgm" 1 piano_rotated_cw "$tmp/piano_rotated_cw.pgm"
  ./measure_pages.py choir 2 "$tmp/choir.pgm" -1 choir_rotated_ccw "$tmp/choir_rotated_ccw.pgm"
  ./measure_pages.py eight_staves 8 "$tmp/eight_staves.pgm" 0 eight_staves_noisy -
} > pages.txt
