#!/usr/bin/env bash
# Renders the text zone fixtures of the text line tests (ocr/tests/data/zones) from the training
# fonts: undegraded, eroded (--grow -1) or thickened (--grow 1), written as G4 TIFFs. Needs the
# optimised build (scripts/build.sh) and the fonts of scripts/deps.sh. The tests hold the texts.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target charnet_train
T=build/tools/charnet_train
D=ocr/tests/data/zones
mkdir -p "$D"
$T --zone $D/english_300.tif --font LiberationSerif-Regular --pt 11 --dpi 300 \
   "The garden was full of small flowers," "and the modern house stood behind them."
$T --zone $D/english_200.tif --font LiberationSerif-Regular --pt 11 --dpi 200 \
   "The garden was full of small flowers," "and the modern house stood behind them."
$T --zone $D/eroded.tif --font LiberationSans-Regular --pt 14 --dpi 300 --grow -1 "summer morning"
$T --zone $D/touching.tif --font DejaVuSerif.ttf --pt 11 --dpi 300 --grow 1 "modern turn burn"
$T --zone $D/long.tif --font DejaVuSerif.ttf --pt 11 --dpi 300 "understanding everything"
$T --zone $D/italic.tif --font LiberationSerif-Italic --pt 12 --dpi 300 "quietly spoken words"
$T --zone $D/french.tif --font LiberationSans-Regular --pt 11 --dpi 300 --language 2 "élève été où ça"
$T --zone $D/dutch.tif --font LiberationSans-Regular --pt 11 --dpi 300 --language 3 "de koffie is geëerd"
