#!/usr/bin/env bash
# Installs what is missing, checks the layers (scripts/layer_check.sh) and the tests' fatal
# assertions (tools/check_test_asserts.py), builds the test build (build-sanitize/: -O1 with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test in it; arguments go to ctest. The optimised build
# of scripts/build.sh and scripts/run.sh is not needed for the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${ORVANTA_SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh
scripts/layer_check.sh >/dev/null || scripts/layer_check.sh
tools/check_test_asserts.py >/dev/null || tools/check_test_asserts.py

export CCACHE_BASEDIR="$PWD"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
if [ ! -f build-sanitize/build.ninja ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON >/dev/null
fi
cmake --build build-sanitize -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export JACK_NO_START_SERVER=1
export OMP_WAIT_POLICY=passive  # as cmake/Orvanta.cmake gives every test
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ORVANTA_PROFILE="$scratch/profile.ini"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export TMPDIR="$scratch"
export ASAN_OPTIONS=detect_leaks=1
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "$@"
