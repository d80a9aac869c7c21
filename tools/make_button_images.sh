#!/usr/bin/env bash
# Draws the toolbars' button strips into resources/images/ (build the tool first: scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tools/buttonimages}
"$tool" resources/images
