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
{
  printf 'LUCAM-RECORDER'
  printf '\0\0\0\0\0\0\0\0\0\0\0\0'   # camera, colour id 0, byte order
  printf '\x2c\x01\0\0\xc8\0\0\0'     # width 300, height 200
  printf '\x08\0\0\0\x01\0\0\0'       # depth 8, one frame
  head -c 138 /dev/zero
  head -c 60000 /dev/urandom
} >"$input"

# Fills in the entry's line for an output file and runs it.
run_entry() {
  local args=("$program") word
  for word in "${words[@]:1}"; do
    word=${word//%s/128}
    word=${word//%i/$input}
    word=${word//%o/$1}
    args+=("$word")
  done
  "${args[@]}"
}

# The PNG signature, then the IHDR chunk: length 13, "IHDR", width and
# height big-endian, depth 8, colour type 0 (gray).
check_png() {
  local head
  head=$(od -An -tu1 -N26 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  if [ "$head" != "137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 0 0 0 128 0 0 0 85 8 0" ]; then
    echo "FAIL ($1): not a 128 x 85 gray PNG: $head"; exit 1
  fi
}

# GNOME, Cinnamon and MATE name an output they read back by its name.
output="$work/thumb out.png"
run_entry "$output"
check_png "new output" <"$output"

# Xfce's tumbler creates the output, keeps it open and reads the PNG back
# through that descriptor.
held="$work/tumbler-XXXXXX.png"
exec 3<>"$held"
run_entry "$held"
check_png "output held open" <&3
exec 3<&-
echo "thumbnailer: '$exec_line' wrote 128 x 85 PNGs"
