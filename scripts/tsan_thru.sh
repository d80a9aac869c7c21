#!/usr/bin/env bash
# Builds the playback and score model tests with ThreadSanitizer (build-tsan/) and runs the MIDI
# thru test, whose input thread sends while documents open and close, the playback session test,
# whose two threads render two scores at once, and the test that edits two score stores side by side
# on two threads.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
cmake --build build-tsan -j "${JOBS:-4}" --target orvanta_playback_tests orvanta_score_model_tests
export QT_QPA_PLATFORM=offscreen
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ORVANTA_PROFILE="$scratch/profile.ini" XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/playback/orvanta_playback_tests --gtest_filter='ThruThreads.*:PlaybackSessionTest.*'
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build-tsan/score/model/orvanta_score_model_tests \
  --gtest_filter='StoreNotices.TwoStoresEditedSideBySideOnTwoThreads'

