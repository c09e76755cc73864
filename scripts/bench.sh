#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them. They compare against
# the reference tools (cjpeg/djpeg, ImageMagick, ffmpeg), which this installs,
# and measure peak memory of whole runs with GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
for tool in ffmpeg:ffmpeg /usr/bin/time:time; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq "${tool#*:}"; else sudo apt-get install -y -qq "${tool#*:}"; fi
  fi
done
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_BUILD_BENCH=ON
cmake --build build/bench -j "$(nproc)" --target ser_bench player_bench gif_bench thumbnail_bench threads_bench hostile_bench scaling_bench report_bench colour_bench best_bench watch_bench quorvale-cli
build/bench/bench/ser_bench
QT_QPA_PLATFORM=offscreen build/bench/bench/player_bench
build/bench/bench/gif_bench
build/bench/bench/thumbnail_bench
build/bench/bench/threads_bench
build/bench/bench/hostile_bench
build/bench/bench/scaling_bench
build/bench/bench/colour_bench
build/bench/bench/report_bench
build/bench/bench/best_bench
build/bench/bench/watch_bench build/bench/src/cli/quorvale-cli
bash bench/meeting_runs.sh build/bench/src/cli/quorvale-cli
