#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVALE_BUILD_TESTS=OFF
cmake --build build/release --target quorvale quorvale-cli -j "$(nproc)"
exec build/release/src/app/quorvale "$@"
