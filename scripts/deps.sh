#!/usr/bin/env bash
# Installs every Debian package Orvanta needs to build, test and run; apt-get runs only when
# something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # application framework
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # page images and PDF
  libtiff-dev libgs-dev libtiff-tools
  # MIDI ports, built-in synthesizer and its sound font
  librtmidi-dev libjack-jackd2-dev libfluidsynth-dev timgm6mb-soundfont
  # the About box's sound
  libasound2-dev
  # scanners
  libsane-dev libsane1 sane-utils
  # music font sources and the font generator
  lilypond-fonts python3-fonttools python3-munkres
  # reads our MIDI files back in the MIDI tests
  python3-mido
  # text fonts
  fonts-liberation fonts-dejavu-core fonts-freefont-ttf
  # more typefaces of `charnet_train --more-typefaces` (fonts-urw-base35 also holds the validation fonts)
  fonts-dejavu-extra fonts-ebgaramond fonts-sil-charis fonts-sil-gentium fonts-cardo fonts-adf-baskervald
  fonts-adf-accanthis fonts-vollkorn fonts-urw-base35 fonts-go fonts-open-sans fonts-lato
  # held-out fonts of the character network evaluation (never used for training)
  fonts-linuxlibertine fonts-crosextra-caladea
  # word lists for the text recogniser's dictionaries
  wamerican wfrench wdutch
  # hyphenation patterns: lyric syllables of the dictionaries and of the accuracy pages
  hyphen-en-us hyphen-fr hyphen-nl
  # reads the PDF files the tests print
  poppler-utils
  # the desktop icon theme behind the toolbar buttons when the desktop names none
  adwaita-icon-theme
  # a real window and screenshots for manual checks
  xvfb xauth xdotool xclip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
