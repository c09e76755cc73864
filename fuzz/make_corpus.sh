#!/usr/bin/env bash
# Remakes the seed corpus of every fuzz target in fuzz/corpus/ from Debian's
# tools (cjpeg from libjpeg-turbo-progs, convert from imagemagick, iconv):
# small files of each kind the readers meet, a few of them cut or altered.
# Only needed when a seed is to change; the files are committed.
set -euo pipefail
cd "$(dirname "$0")"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Options before the output file; no date or time chunks, so remade seeds match.
png() { convert "${@:1:$#-1}" -strip -define png:exclude-chunks=date,time "${@: -1}"; }

# ---- JPEG -----------------------------------------------------------------
out=corpus/fuzz_jpeg
rm -rf "$out" && mkdir -p "$out"
convert -size 24x16 gradient:red-blue -depth 8 "ppm:$tmp/color.ppm"
convert -size 16x16 gradient:white-black -depth 8 "pgm:$tmp/gray.pgm"
cjpeg -quality 75 -outfile "$out/baseline-420.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -sample 1x1 -outfile "$out/baseline-444.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -sample 2x1 -outfile "$out/baseline-422.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -progressive -outfile "$out/progressive.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -outfile "$out/gray.jpg" "$tmp/gray.pgm"
cjpeg -quality 75 -arithmetic -outfile "$out/arithmetic.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -arithmetic -progressive -outfile "$out/arithmetic-progressive.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -optimize -restart 1 -outfile "$out/optimized-restarts.jpg" "$tmp/color.ppm"
cjpeg -quality 75 -rgb -outfile "$out/rgb.jpg" "$tmp/color.ppm"
convert "$out/baseline-444.jpg" -colorspace CMYK -strip "$out/cmyk.jpg"
base="$out/baseline-420.jpg"
head -c "$(($(stat -c %s "$base") * 2 / 3))" "$base" >"$out/truncated.jpg"
{ head -c 2 "$base"; printf '\0'; tail -c +3 "$base"; } >"$out/stray-byte-after-start.jpg"

# ---- PNG ------------------------------------------------------------------
out=corpus/fuzz_png
rm -rf "$out" && mkdir -p "$out"
png -size 16x8 gradient:red-blue -depth 8 "PNG24:$out/rgb8.png"
png -size 16x8 gradient:red-none -depth 8 "PNG32:$out/rgba8.png"
png -size 16x8 gradient:red-none -depth 16 "PNG64:$out/rgba16.png"
png -size 16x8 gradient:white-black -depth 8 "PNG8:$out/palette.png"
png -size 16x8 gradient:white-none -depth 8 "PNG8:$out/palette-transparency.png"
png -size 16x8 gradient:white-black -colorspace Gray -depth 1 "$out/gray1.png"
png -size 16x8 gradient:white-black -colorspace Gray -depth 16 "$out/gray16.png"
png -size 16x8 gradient:white-none -colorspace Gray -depth 8 -define png:color-type=4 "$out/gray-alpha.png"
png -size 16x8 gradient:red-blue -interlace PNG -depth 8 "PNG24:$out/interlaced.png"
convert -size 16x8 gradient:red-blue -depth 8 -strip -set comment "seed" "PNG24:$out/with-text.png"
base="$out/rgb8.png"
head -c "$(($(stat -c %s "$base") * 2 / 3))" "$base" >"$out/truncated.png"

# ---- SER ------------------------------------------------------------------
out=corpus/fuzz_ser
rm -rf "$out" && mkdir -p "$out"
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
ser() {  # width height depth: the 178-byte header
  printf 'LUCAM-RECORDER'; printf '\0%.0s' {1..4}; le32 0; le32 0; le32 "$1"; le32 "$2"; le32 "$3"; le32 1
  printf '\0%.0s' {1..136}
}
{ ser 4 2 8; printf '\x10\x20\x30\x40\x50\x60\x70\x80'; } >"$out/8bit-4x2.ser"
{ ser 3 3 16; head -c 18 /dev/zero | tr '\0' '\x7f'; } >"$out/16bit-3x3.ser"
{ ser 5 4 16; printf '\x01\x02\x03'; } >"$out/16bit-5x4-cut-in-frame.ser"
{ ser 2 2 12; printf '\x01\x02\x03\x04\x05\x06\x07\x08'; } >"$out/12bit-2x2.ser"
ser 640 480 8 >"$out/header-only-640x480.ser"
ser -5 2 8 >"$out/negative-width.ser"
ser 4 2 8 >"$tmp/header.ser"
head -c 40 "$tmp/header.ser" >"$out/cut-in-header.ser"

# ---- SER frames: colour ids, depths, byte orders, several frames, trailers --------
out=corpus/fuzz_ser_frames
rm -rf "$out" && mkdir -p "$out"
le64() { le32 "$(($1 & 0xFFFFFFFF))"; le32 "$(($1 >> 32))"; }
serx() {  # width height depth colour-id byte-order frames: the 178-byte header
  printf 'LUCAM-RECORDER'; le32 0; le32 "$4"; le32 "$5"; le32 "$1"; le32 "$2"; le32 "$3"; le32 "$6"
  printf 'Observer'; printf '\0%.0s' {1..32}; printf 'Camera'; printf ' %.0s' {1..34}; printf '\0%.0s' {1..40}
  le64 638456151361230000; le64 638456115361230000
}
samples() { for ((i = 0; i < $1; i++)); do printf "\\x$(printf %02x $(((i * 37 + 11) & 255)))"; done; }
{ serx 4 4 8 8 0 2; samples 32; le64 638456115361230000; le64 638456115361630000; } >"$out/rggb-8bit-4x4-two-frames-trailer.ser"
{ serx 5 3 12 10 1 1; samples 30; } >"$out/gbrg-12bit-big-endian-5x3.ser"
{ serx 2 2 16 100 0 3; samples 72; } >"$out/rgb-16bit-2x2-three-frames.ser"
{ serx 3 1 8 101 0 1; samples 9; } >"$out/bgr-8bit-3x1.ser"
{ serx 4 2 10 0 0 2; samples 23; } >"$out/mono-10bit-cut-in-frame-2.ser"
{ serx 1 4 8 11 0 1; samples 4; } >"$out/bggr-one-column.ser"
{ serx 2 1 8 0 0 3; samples 6; le64 1000; le64 900; le64 3000; } >"$out/trailer-backwards.ser"
{ serx 2 1 8 0 0 2; samples 4; le64 $((-9223372036854775807 - 1)); le64 9223372036854775807; } \
  >"$out/trailer-int64-extremes.ser"

# ---- best: small planets, some frames torn, cut short, with trailers ----------
out=corpus/fuzz_best
rm -rf "$out" && mkdir -p "$out"
# planet WIDTH HEIGHT BYTES-PER-SAMPLE FRAMES: a bright square on noise in
# each frame, wandering; 16-bit samples little-endian, high byte the level.
planet() {
  local w=$1 h=$2 b=$3 n=$4 f x y v
  for ((f = 0; f < n; f++)); do
    for ((y = 0; y < h; y++)); do
      for ((x = 0; x < w; x++)); do
        v=$((((x * 7 + y * 13 + f * 5) % 11) + 8))
        if ((x >= 6 + f % 3 && x < 14 + f % 3 && y >= 4 && y < 12)); then v=$((200 - (x + y) % 9)); fi
        ((b == 2)) && printf "\\x$(printf %02x $(((x + f) & 255)))"
        printf "\\x$(printf %02x "$v")"
      done
    done
  done
}
{ serx 24 16 8 0 0 6; planet 24 16 1 6; for ((f = 0; f < 6; f++)); do le64 $((638456115361230000 + f * 100000)); done; } \
  >"$out/mono-8bit-24x16-six-frames-trailer.ser"
{ serx 24 16 16 8 0 4; planet 24 16 2 4; } >"$out/rggb-16bit-24x16-four-frames.ser"
{ serx 24 16 8 0 0 5; planet 24 16 1 4; head -c 100 /dev/zero; } >"$out/mono-8bit-cut-in-frame-5.ser"
{ serx 8 16 8 100 0 3; planet 24 16 1 3; } >"$out/rgb-8bit-8x16-three-frames.ser"

# ---- GIF export (frames of width, height, divisor, then RGB pixels) ----------
out=corpus/fuzz_gif
rm -rf "$out" && mkdir -p "$out"
{ printf '\x08\x06\x01'; convert -size 8x6 gradient:red-blue -depth 8 rgb:-; } >"$out/gradient-8x6"
{ printf '\x20\x18\x03'; convert -seed 7 -size 32x24 plasma:fractal -depth 8 rgb:-; } >"$out/plasma-32x24-third"
{ printf '\x04\x04\x01'; head -c 48 /dev/zero; printf '\x00\x05\x01\x03\x03\x01'; printf '\xff\x00\x00%.0s' {1..9}; } \
  >"$out/black-empty-red"

# ---- Log text (UTF-16, low byte first) ---------------------------------------
out=corpus/fuzz_text
rm -rf "$out" && mkdir -p "$out"
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
utf16 $'📂 Loading images from folder: /data/Mond\r\n✅ 12 images loaded.\r\n' >"$out/log-lines"
utf16 'N° — é € “quoted” Łódź ＡＢＣ ─┼─' >"$out/code-page-and-best-fit"
{ utf16 'a'; printf '\x00\xd8'; utf16 'b'; printf '\x00\xdc'; printf '\x3d\xd8\x02\xde'; } >"$out/surrogates"
