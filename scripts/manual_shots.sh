#!/bin/sh
# Takes the manual's pictures (docs/manual/images/) from the program running under a private X
# display: the main window, a score window and the Begin Recognition dialog.
# Usage: scripts/manual_shots.sh [BUILD_FOLDER] [DISPLAY_NUMBER]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
display=:${2:-43}
out=$here/docs/manual/images
work=$(mktemp -d)
mkdir -p "$out"

Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 2
export DISPLAY=$display ORVANTA_PROFILE=$work/profile.ini XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work \
       TMPDIR=$work JACK_NO_START_SERVER=1 ASAN_OPTIONS=detect_leaks=0

# Starts the program with its arguments and waits for its main window, maximised.
start() {
  "$build/orvanta" "$@" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --name "Orvanta" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 1
  done
  sleep 4
  # Whatever box the start-up shows (the About box) closes with Escape.
  xdotool key Escape; sleep 1
  window=$(xdotool search --onlyvisible --name "Orvanta" | head -n 1)
  xdotool windowsize "$window" 1400 900 windowmove "$window" 0 0 windowfocus "$window" || true
  sleep 2
}
stop() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
}
shot() {
  import -window root -crop 1400x900+0+0 +repage "$out/$1"
}

start
shot main_window.png
# File > Recognize...: the fourth item of the File menu.
xdotool mousemove 20 12 click 1; sleep 1
xdotool key Down Down Down Down Return; sleep 3
dialog=$(xdotool search --onlyvisible --name "Begin Recognition" | head -n 1)
import -window "$dialog" "$out/begin_recognition.png"
stop

cp "$here/score/document/tests/data/fixture_score.enf" "$work/Sonatina.enf"
start "$work/Sonatina.enf"
shot score_window.png
stop
echo "pictures in $out"
