#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in a
# release build with warnings as errors, and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

# Unformatted code fails the run before anything is built.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DQUORVALE_WERROR=ON
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVALE_WERROR=ON -DQUORVALE_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build/sanitize && ctest --output-on-failure -j "$jobs")

# The fuzz targets, briefly, from their seed corpus (scripts/fuzz.sh).
bash scripts/fuzz.sh 15
