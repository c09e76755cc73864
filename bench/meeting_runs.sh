#!/usr/bin/env bash
# quorvale-cli as a user meets it when captures are hostile or runs meet:
#
#   Memory of work done ahead: peak resident memory of `previews` over ten
#   178-byte captures whose headers declare 16384 x 16384 x 8 bits, with
#   QUORVALE_THREADS=2 and 8. Goal: about 1.1 GB at most at any thread count.
#   Exports that meet: two, then four `gif` runs started together in one
#   folder, 20 rounds each; a round loses files when fewer GIFs remain than
#   runs that succeeded, or when two runs print the same path. Goal: none lost.
#
# Peak memory is GNU time's maximum resident set (MB of 10^6 bytes).
#
# Usage: bench/meeting_runs.sh [quorvale-cli [rounds]]
#   (default: build/bench/src/cli/quorvale-cli, 20 rounds)
set -euo pipefail

cli=${1:-build/bench/src/cli/quorvale-cli}
rounds=${2:-20}
[ -x "$cli" ] || { echo "meeting_runs.sh: $cli: no such program" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "meeting_runs.sh: /usr/bin/time: missing (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A SER header: signature, LuID, colour id 0 (mono), byte order 0, width,
# height, depth, frame count, three 40-byte texts, two 8-byte times.
le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
ser_header() {  # width height depth frames
  printf 'LUCAM-RECORDER'
  le32 0; le32 0; le32 0; le32 "$1"; le32 "$2"; le32 "$3"; le32 "$4"
  head -c 136 /dev/zero
}

echo "previews of ten 178-byte captures declaring 16384 x 16384, peak memory:"
mkdir "$work/huge"
for i in 0 1 2 3 4 5 6 7 8 9; do ser_header 16384 16384 8 1 >"$work/huge/huge$i.ser"; done
for threads in 2 8; do
  kb=$(QUORVALE_THREADS=$threads /usr/bin/time -f %M "$cli" previews "$work/huge" 2>&1 >/dev/null | tail -n 1)
  printf '  QUORVALE_THREADS=%d  %d MB\n' "$threads" $(((kb * 1024 + 500000) / 1000000))
done

# Twenty 320 x 240 JPEG frames, made by the program itself from a capture.
mkdir "$work/capture" "$work/race"
{ ser_header 320 240 8 1; head -c $((320 * 240)) /dev/urandom; } >"$work/capture/frame.ser"
"$cli" previews "$work/capture" >/dev/null
for i in $(seq -w 1 20); do cp "$work"/capture/*.jpg "$work/race/f$i.jpg"; done

echo "gif runs started together in one folder, $rounds rounds:"
for runs in 2 4; do
  lost_rounds=0
  for ((round = 0; round < rounds; ++round)); do
    rm -f "$work"/race/*.gif "$work"/out.*
    for ((k = 0; k < runs; ++k)); do "$cli" gif "$work/race" >"$work/out.$k" 2>/dev/null & done
    succeeded=0
    for job in $(jobs -p); do wait "$job" && succeeded=$((succeeded + 1)); done
    files=$(find "$work/race" -maxdepth 1 -name '*.gif' | wc -l)
    distinct=$(cat "$work"/out.* | sort -u | wc -l)
    if [ "$files" -lt "$succeeded" ] || [ "$distinct" -lt "$succeeded" ]; then lost_rounds=$((lost_rounds + 1)); fi
  done
  printf '  %d runs  files lost in %d of %d rounds\n' "$runs" "$lost_rounds" "$rounds"
done
