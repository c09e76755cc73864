#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in a
# release build with warnings as errors, and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build; then the core and command-line tests once
# more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says when it starts, so a slow one shows in the log.
SECONDS=0
step() { printf '== %s (at %dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

step "installing what is missing"
bash scripts/setup.sh
jobs=$(nproc)
# A test that hangs fails after this long instead of stopping the run.
hung=900
# setup.sh installs Chromium: the tests that open pages in it may not skip.
export QUORVALE_BROWSER_REQUIRED=1
# Nor may the tests that read our SER files with ffmpeg.
export QUORVALE_FFMPEG_REQUIRED=1

# Unformatted code fails the run before anything is built.
step "formatting"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

step "release build"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DQUORVALE_WERROR=ON
cmake --build build/test -j "$jobs"
step "release tests"
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout "$hung")

# The sanitizer builds at -O1 with line tables only: what the sanitizers
# advise, and a third of the compile time of -O2 -g. Their reports still
# name file and line.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DQUORVALE_WERROR=ON)
step "AddressSanitizer build"
cmake -S . -B build/sanitize "${sanitizer_flags[@]}" -DQUORVALE_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
step "AddressSanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build/sanitize && ctest --output-on-failure -j "$jobs" --timeout "$hung")

# ThreadSanitizer over the core libraries and the command line, built with
# clang (see tests/tsan.supp for what oneTBB needs).
step "ThreadSanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/tsan "${sanitizer_flags[@]}" -DQUORVALE_TSAN=ON
cmake --build build/tsan -j "$jobs" --target platform_tests ser_tests index_tests player_tests gif_tests report_tests best_tests watch_tests cli_tests
for suite in platform/platform_tests ser/ser_tests index/index_tests player/player_tests gif/gif_tests report/report_tests best/best_tests watch/watch_tests cli/cli_tests; do
  step "ThreadSanitizer: $suite"
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
    timeout --kill-after=10 "$hung" "build/tsan/tests/$suite" --gtest_brief=1 </dev/null
done

# The Debian package: built, its file list, programs and metadata checked.
step "package"
bash scripts/package.sh --check

# The fuzz targets, briefly, from their seed corpus (scripts/fuzz.sh).
step "fuzzing"
bash scripts/fuzz.sh 15
step "done"
