#!/bin/sh
# Makes the test night, runs `quorvale-cli report` over it as a user would,
# then checks the page: check_page.py parse (a strict HTML parser) or
# check_page.py browser (headless Chromium).
#   report_page_test.sh parse|browser PYTHON MAKE_NIGHT QUORVALE_CLI CHECK_PAGE [CHROMIUM]
set -eu
mode=$1 python=$2 make_night=$3 cli=$4 check=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/night"
"$make_night" "$work/night"

# The night holds a file that is no capture: the page is written all the
# same, and the run exits 1.
status=0
"$cli" report "$work/night" >"$work/out" 2>"$work/err" || status=$?
page="$work/night/Quorvale-report.html"
if [ "$status" -ne 1 ] || [ "$(cat "$work/out")" != "$page" ]; then
  echo "FAIL: quorvale-cli report exited $status, printed '$(cat "$work/out")'"
  cat "$work/err"
  exit 1
fi

if [ "$mode" = parse ]; then
  exec "$python" "$check" parse "$page" "$work/night"
fi
exec "$python" "$check" browser "$6" "$page" "$work/night"
