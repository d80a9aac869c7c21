#!/usr/bin/env bash
# Draws the palette buttons into resources/images/palette/ and the score cursor set into
# resources/cursors/ from the music font (build the tool first: scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tools/paletteimages}
"$tool" resources
