#!/usr/bin/env bash
# Runs fuzz targets under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options…]   one target (enf, smf, niff, page, wdc,
#                                                         settings, midi_clipboard, score_clipboard)
#   scripts/fuzz.sh all SECONDS                           every target, as CI runs them
# The build is build-fuzz/ (clang, every library with libFuzzer's coverage). Each target starts from
# its corpus fuzz/corpus/TARGET, which it only reads; the inputs it finds go to
# build-fuzz/fuzz-work/TARGET/corpus/ (its log beside it), and an input that fails is written to
# build-fuzz/fuzz-work/TARGET/ as crash-*, leak-* or timeout-*: once the fault is mended, add it to
# the corpus, whose every file the test build replays. To grow a corpus, merge what a longer run
# found into it (build-fuzz/fuzz/orvanta_fuzz_TARGET -merge=1 fuzz/corpus/TARGET
# build-fuzz/fuzz-work/TARGET/corpus) and commit the files added.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
all=(enf smf niff page wdc settings midi_clipboard score_clipboard)
if [ "$target" = all ]; then
  targets=("${all[@]}")
else
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz.sh: no target $target (${all[*]})" >&2; exit 2; }
  targets=("$target")
fi

export CCACHE_BASEDIR="$PWD"
if ! grep -qs "ORVANTA_FUZZ:BOOL=ON" build-fuzz/CMakeCache.txt; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON \
    -DORVANTA_FUZZ=ON -DORVANTA_BENCHMARKS=OFF >/dev/null
fi
cmake --build build-fuzz -j "${ORVANTA_JOBS:-$(nproc)}" --target "${targets[@]/#/orvanta_fuzz_}"

export QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch" ORVANTA_PROFILE="$scratch/profile.ini" XDG_CONFIG_HOME="$scratch/config" \
  XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
# Targets run side by side, as many at a time as there are cores (ORVANTA_JOBS), each with its log.
jobs=${ORVANTA_JOBS:-$(nproc)}
extra=("$@")
# libFuzzer's -timeout counts wall time, which a loaded machine stretches: an input is a hang when
# it takes ORVANTA_FUZZ_TIMEOUT seconds (60 by default; the slowest page input took 20 s when busy),
# times the load per core when the machine is busier than it has cores.
base_timeout=${ORVANTA_FUZZ_TIMEOUT:-60}
timeout=$(awk -v base="$base_timeout" -v cores="$(nproc)" '{ f = $1 / cores; if (f < 1) f = 1; printf "%d", base * f + 0.5 }' /proc/loadavg)
run() {
  local work=build-fuzz/fuzz-work/$1
  # The inputs found apart from the log, which is no input.
  mkdir -p "$work/corpus"
  # -rss_limit_mb: a page or song may ask for much.
  if build-fuzz/fuzz/orvanta_fuzz_"$1" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$1" "${extra[@]}" >"$work/log" 2>&1; then
    echo 0 >"$work/status"
    return
  fi
  echo 1 >"$work/status"
  # A timeout is a finding only when the input hangs again run alone with twice the time; else it
  # was the load, and the input is kept as slow-* for a look.
  local input
  input=$(sed -n 's/.*Test unit written to //p' "$work/log" | tail -n 1)
  case "$input" in */timeout-*) ;; *) return ;; esac
  if build-fuzz/fuzz/orvanta_fuzz_"$1" -timeout=$((2 * timeout)) -rss_limit_mb=4096 "$input" >"$work/recheck.log" 2>&1; then
    mv "$input" "$work/slow-${input##*/timeout-}"
    echo "fuzz.sh: $1: an input timed out under load and ran alone within $((2 * timeout)) s (kept as slow-*)" >>"$work/log"
    echo 0 >"$work/status"
  fi
}
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "build-fuzz/fuzz-work/$t/status"
  run "$t" &
  running=$((running + 1))
done
wait
failed=()
for t in "${targets[@]}"; do
  work=build-fuzz/fuzz-work/$t
  echo "== $t: $seconds s (timeout $timeout s an input)"
  if [ "$(cat "$work/status" 2>/dev/null)" = 0 ]; then
    grep -E "^#[0-9]+[[:space:]]+DONE|^stat::" "$work/log" || true
  else
    failed+=("$t")
    tail -n 60 "$work/log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]} (inputs and logs in build-fuzz/fuzz-work/)" >&2
  exit 1
fi
