#!/usr/bin/env bash
# Starts the built program in a real X window under Xvfb, takes a screenshot
# and checks the caption, the client size and a background pixel.
set -euo pipefail
program=$1
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

info=""
for _ in $(seq 200); do
  if info=$(xwininfo -name "Quorvale V1.1" 2>/dev/null) && grep -q "Map State: IsViewable" <<<"$info"; then break; fi
  info=""
  sleep 0.1
done
if [ -z "$info" ]; then
  echo "FAIL: no window captioned 'Quorvale V1.1' appeared"; cat "$work/app.log"; exit 1
fi
width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
if [ "$width" != 1042 ] || [ "$height" != 793 ]; then
  echo "FAIL: client area is ${width}x${height}, expected 1042x793"; exit 1
fi

window_id=$(awk '/Window id:/ {print $4}' <<<"$info")
# x 3 and x 1038 are covered by no control; columns there are (0,128,128) and
# (191,191,191) for a 1042-pixel-wide window. The first paint may take a
# while on a busy machine: look again until it shows.
left="" right=""
for _ in $(seq 50); do
  sleep 0.2
  import -window "$window_id" "$work/shot.png" 2>/dev/null || continue
  left=$(convert "$work/shot.png" -format '%[fx:int(255*p{3,400}.r)],%[fx:int(255*p{3,400}.g)],%[fx:int(255*p{3,400}.b)]' info:)
  right=$(convert "$work/shot.png" -format '%[fx:int(255*p{1038,120}.r)],%[fx:int(255*p{1038,120}.g)],%[fx:int(255*p{1038,120}.b)]' info:)
  [ "$left" = "0,128,128" ] && [ "$right" = "191,191,191" ] && break
done
if [ "$left" != "0,128,128" ] || [ "$right" != "191,191,191" ]; then
  echo "FAIL: background pixels are ($left) and ($right)"; exit 1
fi
if [ -n "${QUORVALE_SCREENSHOT:-}" ]; then cp "$work/shot.png" "$QUORVALE_SCREENSHOT"; fi
echo "smoke: window 'Quorvale V1.1' ${width}x${height}, background ($left) .. ($right)"
