#!/usr/bin/env bash
# Runs the thumbnailer entry's Exec line as a file manager does: the line is
# split into words first, then %s, %i and %o are replaced in each word, so a
# path with spaces stays one argument. The entry's program is replaced by the
# built one. Checks that a PNG of the expected size comes out.
set -euo pipefail
program=$1
entry=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mime=$(sed -n 's/^MimeType=//p' "$entry")
if [ "$mime" != "video/ser;" ]; then
  echo "FAIL: the entry is for '$mime', not video/ser"; exit 1
fi
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r -a words <<<"$exec_line"
if [ "${words[0]}" != "quorvale-cli" ]; then
  echo "FAIL: the entry runs '${words[0]}'"; exit 1
fi

# A 300 x 200 8-bit SER capture: header fields are little-endian, frame 1
# starts at byte 178.
mkdir "$work/night one"
input="$work/night one/capture 1.ser"
output="$work/thumb out.png"
{
  printf 'LUCAM-RECORDER'
  printf '\0\0\0\0\0\0\0\0\0\0\0\0'   # camera, colour id 0, byte order
  printf '\x2c\x01\0\0\xc8\0\0\0'     # width 300, height 200
  printf '\x08\0\0\0\x01\0\0\0'       # depth 8, one frame
  head -c 138 /dev/zero
  head -c 60000 /dev/urandom
} >"$input"

args=("$program")
for word in "${words[@]:1}"; do
  word=${word//%s/128}
  word=${word//%i/$input}
  word=${word//%o/$output}
  args+=("$word")
done
"${args[@]}"

# PNG signature, then the IHDR chunk: width and height big-endian, depth 8,
# colour type 0 (gray).
signature=$(od -An -tx1 -N8 "$output" | tr -d ' \n')
ihdr=$(od -An -tu1 -j16 -N10 "$output" | tr -s ' ' | sed 's/^ //')
if [ "$signature" != "89504e470d0a1a0a" ] || [ "$ihdr" != "0 0 0 128 0 0 0 85 8 0" ]; then
  echo "FAIL: not a 128 x 85 gray PNG: signature $signature, IHDR $ihdr"; exit 1
fi
echo "thumbnailer: '$exec_line' wrote a 128 x 85 PNG"
