#!/bin/sh
# Crops of degraded page-set copies whose notes and accidentals read as treble clef changes: the
# piano system of page_08_noise with a flagged eighth (x 1209) and a sixteenth (x 1315) in its bass
# staff, and of page_08_blur (the same sixteenth at x 1315); the last system of page_08_noise with
# naturals before a chord in its bass staff (x 1023).
# A developer step: needs ImageMagick and the page set of tools/recognize/page_set.
set -e
cd "$(dirname "$0")"
pages=../../../../tools/recognize/page_set
for copy in noise blur; do
  convert "$pages/page_08_$copy.tif" -crop 700x360+850+460 +repage -type bilevel -units PixelsPerInch \
    -density 300 -compress Group4 "clef_change_page08_$copy.tif"
done
convert "$pages/page_08_noise.tif" -crop 700x380+700+1320 +repage -type bilevel -units PixelsPerInch -density 300 \
  -compress Group4 clef_change_page08_noise_naturals.tif
# A dotted half on the bass staff's fourth line just after a barline (its ring split by the line).
convert "$pages/page_28_noise.tif" -crop 700x480+450+1460 +repage -type bilevel -units PixelsPerInch -density 300 \
  -compress Group4 clef_change_page28_noise_open_head.tif
# A blurred dotted half on the bass staff's second space, its ring's outer rows closed to 2-3 pixels
# (a fresh page of the second set, seed 7002, drawn into a folder given as $1).
if [ -n "$1" ]; then
  convert "$1/page_227_blur.tif" -crop 700x400+420+220 +repage -type bilevel -units PixelsPerInch -density 300 \
    -compress Group4 clef_change_page227_blur_open_head.tif
fi
