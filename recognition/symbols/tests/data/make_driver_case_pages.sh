#!/bin/sh
# Engraves driver_cases.ly at 300 dpi as a 1-bit G4 TIFF at a staff size of 20 pt. A developer
# step: needs lilypond and ImageMagick.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lilypond -dresolution=300 --png -dpixmap-format=pnggray -o "$tmp/driver_cases_20" driver_cases.ly
convert "$tmp/driver_cases_20.png" -threshold 50% -type bilevel -units PixelsPerInch -density 300 -compress Group4 driver_cases_20.tif
