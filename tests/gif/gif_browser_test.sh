#!/bin/sh
# Makes the test's frames, exports them with quorvale-cli gif --quality as a
# user would, then checks that Chromium decodes the file to the frames giflib
# decodes.
#   gif_browser_test.sh HELPER QUORVALE_CLI PYTHON CHECK [CHROMIUM]
set -eu
helper=$1 cli=$2 python=$3 check=$4 chromium=${5:-chromium}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"
"$helper" frames "$work/frames"
gif=$("$cli" gif --png --quality "$work/frames")
"$helper" dump "$gif" "$work/giflib.rgb"
exec "$python" "$check" "$chromium" "$gif" "$work/giflib.rgb"
