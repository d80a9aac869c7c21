#!/usr/bin/env bash
# Runs the edit/undo properties of the program's window (EditSequences: Undo all gives the opened
# score, Redo all the edited one) over a block of seeds in the test build:
#   scripts/edit_seeds.sh [ROUNDS [FIRST]]
# Each round runs 7 Undo seeds and 8 Redo seeds, one after another from FIRST; without FIRST the
# block starts at a random seed (printed), so that each run tries seeds no run tried before. A
# failure names its seed ("seed N"); rerun it alone with
#   ORVANTA_EDIT_SEED=N build-sanitize/app/orvanta_app_tests --gtest_filter=EditSequences.RedoAllGivesTheEditedScore
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-40}
first=${2:-$(( (RANDOM << 15 | RANDOM) % 1000000 + 1000 ))}
binary=build-sanitize/app/orvanta_app_tests
[ -x "$binary" ] || cmake --build build-sanitize -j "${ORVANTA_JOBS:-$(nproc)}" --target orvanta_app_tests
echo "edit seeds: Undo $first..$((first + 7 * rounds - 1)), Redo $first..$((first + 8 * rounds - 1))"
export QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1 OMP_WAIT_POLICY=passive
# Both properties side by side, each with its log; the seeds of a failure are in its log.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
pids=()
for property in UndoAllGivesTheOpenedScore RedoAllGivesTheEditedScore; do
  ORVANTA_EDIT_SEED=$first "$binary" --gtest_filter="EditSequences.$property" --gtest_repeat="$rounds" \
    --gtest_break_on_failure=0 >"$scratch/$property.log" 2>&1 &
  pids+=($!)
done
for i in 0 1; do wait "${pids[$i]}" || status=1; done
for property in UndoAllGivesTheOpenedScore RedoAllGivesTheEditedScore; do
  log=$scratch/$property.log
  seeds=$(grep -c '^\[ edit seed ' "$log" || true)
  if grep -q '^\[  FAILED  \]' "$log"; then
    echo "== $property: FAILED after $seeds seeds"
    grep -B2 -A30 'Failure' "$log" | head -n 80
    grep -o 'seed [0-9]*$' "$log" | sort -u | sed 's/^/failing /'
  else
    echo "== $property: $seeds seeds passed"
  fi
done
exit $status
