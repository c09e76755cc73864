#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each in turn for SECONDS (default 60)
# from its seed corpus in fuzz/corpus/<target>/. The corpus is copied to a
# scratch folder first, so the fuzzer's new inputs never land in the
# checkout. Any crash, leak, timeout or out-of-memory fails the run; the
# input that caused it is kept in build/fuzz/findings/<target>/ and replays
# with: build/fuzz/fuzz/<target> <file>
#
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
targets=(fuzz_ser fuzz_ser_frames fuzz_best fuzz_jpeg fuzz_png fuzz_gif fuzz_text)

bash scripts/setup.sh
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVALE_FUZZ=ON -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The targets' own scratch files go here too, even when a finding aborts one.
export TMPDIR="$scratch"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/$target-corpus"
  findings="build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: ${seconds} s"
  if ! build/fuzz/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" 2>"$scratch/$target.log"; then
    tail -n 60 "$scratch/$target.log"
    failed+=("$target")
  else
    grep -E "^stat::number_of_executed_units|^Done" "$scratch/$target.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in build/fuzz/findings/)" >&2
  exit 1
fi
echo "No findings."
