#!/usr/bin/env bash
# Installs the Debian packages Quorvale needs to build, run and test.
# Runs apt-get as root, or through sudo; says so plainly when neither works.
#
# Usage: bash scripts/setup.sh [--run]
#   --run  only what building the programs and starting the window needs;
#          without it, also the tests', benchmarks', fuzzing's and packaging's
set -euo pipefail

# To build the programs and start the window.
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libimagequant-dev libtbb-dev
  nlohmann-json3-dev libssl-dev
  fonts-liberation2 fonts-noto-color-emoji
)
# To test, benchmark, fuzz and package.
if [ "${1:-}" != "--run" ]; then
  packages+=(
    clang clang-format git
    libgtest-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core
    libjpeg-turbo-progs
    dpkg-dev file desktop-file-utils appstream lintian shared-mime-info xdg-utils libglib2.0-bin libfile-mimeinfo-perl
    libclang-rt-14-dev
    python3-html5lib
    chromium
    ffmpeg
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run_as_root=()
elif command -v sudo >/dev/null 2>&1; then
  run_as_root=(sudo)
else
  echo "error: these packages are missing: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) or install sudo, then run this again." >&2
  exit 1
fi
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
