#!/usr/bin/env bash
# Builds Orvanta into build/: the program at build/orvanta, developer tools at build/tools/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${ORVANTA_SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh

export CCACHE_BASEDIR="$PWD"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
BUILD_TYPE=${ORVANTA_BUILD_TYPE:-Release}

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
fi
cmake --build build -j "$(nproc)"
