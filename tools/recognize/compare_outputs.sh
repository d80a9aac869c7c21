#!/usr/bin/env bash
# Keeps and compares what `recognize` writes for every page of the page set, so that a change that
# must not alter recognition can show it does not.
#   compare_outputs.sh keep RECOGNIZE DIR   writes --symbols-json, --localizer-json and --score (ENF)
#                                           of each page, with the exit status, into DIR
#   compare_outputs.sh diff DIR1 DIR2       lists every output that differs; exit status 1 if any
set -uo pipefail
pages="$(cd "$(dirname "$0")" && pwd)/page_set"

keep() {
  local tool=$1 out=$2
  mkdir -p "$out"
  for tif in "$pages"/*.tif; do
    local n
    n=$(basename "$tif" .tif)
    (
      QT_QPA_PLATFORM=offscreen "$tool" --symbols-json "$tif" >"$out/$n.symbols.json" 2>/dev/null
      echo $? >"$out/$n.symbols.status"
      QT_QPA_PLATFORM=offscreen "$tool" --localizer-json "$tif" >"$out/$n.localizer.json" 2>/dev/null
      echo $? >"$out/$n.localizer.status"
      QT_QPA_PLATFORM=offscreen "$tool" --score "$out/$n.enf" "$tif" >/dev/null 2>&1
      echo $? >"$out/$n.score.status"
    ) &
    while [ "$(jobs -r | wc -l)" -ge 3 ]; do sleep 0.2; done
  done
  wait
}

compare() {
  local a=$1 b=$2 differ=0 count=0
  for f in "$a"/*.json "$a"/*.enf "$a"/*.status; do
    count=$((count + 1))
    cmp -s "$f" "$b/$(basename "$f")" || { echo "differs: $(basename "$f")"; differ=1; }
  done
  [ "$differ" = 0 ] && echo "identical: $count outputs"
  return "$differ"
}

usage() {
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

[ $# = 3 ] || usage
case "$1" in
  keep) keep "$2" "$3" ;;
  diff) compare "$2" "$3" ;;
  *) usage ;;
esac
