#!/usr/bin/env bash
# Trains the character networks of the text recogniser with the committed seed and writes
# ocr/char_network_data.cpp and ocr/char_network_manifest.txt. One seed and one font set give
# byte-identical output. Needs the optimised build (scripts/build.sh) and the fonts of
# scripts/deps.sh; uses three threads. CI never runs this; it checks the committed tables.
# Arguments go to the trainer: `--lines 8000 --scan-share 0.3 --song-share 0.3` adds blurred and
# speckled small print and sung lines (about five minutes). `--upright-only` trains the upright
# networks only and writes the built-in italic ones again, keeping their lines of the manifest in
# ocr/. `--typeface-share S` draws that share of the lines wider or narrower, slanted or emboldened;
# `--more-typefaces` adds 23 upright and 17 italic typefaces. `--italic-only` trains the italic
# networks only and keeps the built-in upright ones. The committed tables: upright networks of
# `--lines 8000 --scan-share 0.3 --song-share 0.3 --upright-only --more-typefaces --typeface-share
# 0.4`, italic networks of the same options with `--italic-only` (the manifest's command).
# Choose a training mix by the validation fonts (`ocr_accuracy --fonts validation`), never by the
# held-out ones.
set -euo pipefail
cd "$(dirname "$0")/.."
SEED=20261214
cmake --build build -j 3 --target charnet_train
nice build/tools/charnet_train --seed "$SEED" --out ocr/ "$@"
