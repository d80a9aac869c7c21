#!/usr/bin/env bash
# Engraves the song page fixture of the text recognizer tests (ocr/tests/data/song) with LilyPond
# and writes it as a 300 dpi CCITT Group 4 TIFF of A4 size. Needs lilypond and ghostscript
# (apt-get install lilypond ghostscript); only for regenerating the committed page.
set -euo pipefail
cd "$(dirname "$0")/../ocr/tests/data/song"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lilypond --pdf -o "$work/song" song.ly
gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffg4 -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA -dPDFFitPage \
   -sOutputFile=song.tif "$work/song.pdf"
