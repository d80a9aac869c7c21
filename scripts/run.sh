#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvanta with the given files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export JACK_NO_START_SERVER=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Start Orvanta from a desktop session, or under Xvfb: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/orvanta "$@"
