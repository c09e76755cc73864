#!/usr/bin/env bash
# Installs the Debian packages Quorvale needs to build, run and test.
# Runs apt-get as root, or through sudo; says so plainly when neither works.
set -euo pipefail

packages=(
  cmake g++ clang make pkg-config clang-format git
  qt6-base-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libtbb-dev
  libgtest-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
  libjpeg-turbo-progs
  dpkg-dev file desktop-file-utils appstream lintian shared-mime-info xdg-utils libglib2.0-bin libfile-mimeinfo-perl
  libclang-rt-14-dev
  nlohmann-json3-dev
  libssl-dev python3-html5lib
  chromium
)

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
