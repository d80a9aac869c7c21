#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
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

cd build
ctest --output-on-failure -j "$(nproc)" "$@"
