#!/usr/bin/env bash
# Engraves karaoke_song.ly with LilyPond (not installed by scripts/deps.sh) into karaoke_song.mid,
# the song of the karaoke view's checks.
set -euo pipefail
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
lilypond -s -dno-point-and-click -o "$scratch/karaoke_song" karaoke_song.ly
mv "$scratch/karaoke_song.midi" karaoke_song.mid
