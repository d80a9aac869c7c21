#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The tests of the memory-heavy libraries
# also run in a sanitizer build (build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

export QT_QPA_PLATFORM=offscreen
export JACK_NO_START_SERVER=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ORVANTA_PROFILE="$scratch/profile.ini"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export TMPDIR="$scratch"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"

if [ "${ORVANTA_SKIP_SANITIZE:-0}" != 1 ] && [ $# -eq 0 ]; then
  if [ ! -f build-sanitize/build.ninja ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORVANTA_SANITIZE=ON >/dev/null
  fi
  cmake --build build-sanitize --target sanitize_tests -j "$(nproc)"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize -L sanitize --output-on-failure -j "$(nproc)"
fi

ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
