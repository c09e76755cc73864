#!/usr/bin/env bash
# The bash completion of quorvale-cli, loaded into bash and asked as bash
# asks it (COMP_WORDS, COMP_CWORD), against the built program.
# Usage: completion_test.sh PROGRAM COMPLETION_SCRIPT
set -uo pipefail
program=$1
# shellcheck source=/dev/null
source "$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir caps cap2 "my caps"
touch a.ser B.SER notes.txt out.png "caps/c.ser"

failures=0
# The candidates for the command line "$program WORDS...", the last word
# being completed, sorted and joined by "|".
complete_line() {
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$(($# ))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quorvale_cli 2>"$work/stderr"
    [ -s "$work/stderr" ] && { echo "FAIL: '$*' wrote to standard error: $(cat "$work/stderr")"; failures=$((failures + 1)); }
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|'
}
expect() {
    local want=$1
    shift
    local got
    got=$(complete_line "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: '$*' completes to '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

# Commands come from the program: all of them, and only what it accepts.
commands=$(complete_line "")
for command in previews gif index thumbnail info; do
  [[ "|$commands|" == *"|$command|"* ]] || { echo "FAIL: command $command not offered: $commands"; failures=$((failures + 1)); }
done
for command in ${commands//|/ }; do
  "$program" "$command" --help >/dev/null 2>&1 || { echo "FAIL: '$command' is offered but no command"; failures=$((failures + 1)); }
done
expect "previews" pr
expect "--help|--version" -
expect "" nope ""

# Options, from each command's help.
expect "--output" gif --o
expect "--denoise" previews --d
expect "--help|--size|-s" thumbnail -
# An option's value: a folder for OUTDIR, nothing for a number.
expect "cap2|caps|my caps" gif --output ""
expect "cap2|caps" gif -o cap
expect "cap2|caps|my caps" gif --output = ""
expect "cap2|caps" gif --output = ca
expect "" gif --scale ""
expect "" thumbnail -s ""
# Operands: folders for DIR (repeated for DIR...), SER files in any case
# and folders for INPUT.ser, PNG files and folders for OUTPUT.png.
expect "cap2|caps|my caps" previews ""
expect "cap2|caps|my caps" previews --denoise -o caps cap2 ""
expect "cap2|caps|my caps" gif --scale 2 --output = caps ""
expect "" gif caps ""
expect "B.SER|a.ser|cap2|caps|my caps" thumbnail ""
expect "caps/c.ser" thumbnail caps/
expect "cap2|caps|my caps|out.png" thumbnail -s 64 a.ser ""
expect "" thumbnail a.ser out.png ""
# FILE.ser|DIR...: SER files and folders, again and again.
expect "B.SER|a.ser|cap2|caps|my caps" info --json ""
expect "B.SER|a.ser|cap2|caps|my caps" info a.ser ""
expect "caps/c.ser" info caps/
# report: folders for DIR..., any file or folder for -o PATH.
expect "report" rep
expect "cap2|caps|my caps" report --json ""
expect "notes.txt" report -o n
# best: SER files and folders, again and again; a folder for -o OUTDIR;
# nothing for a count, a window or an order.
expect "best" be
expect "B.SER|a.ser|cap2|caps|my caps" best --full ""
expect "B.SER|a.ser|cap2|caps|my caps" best --keep 10% a.ser ""
expect "cap2|caps|my caps" best -o ""
expect "" best --keep ""
expect "" best --crop ""
expect "--crop" best --cr
# watch: one folder, a folder for -o OUTDIR, nothing for the settle time.
expect "watch" wat
expect "--settle" watch --se
expect "cap2|caps|my caps" watch --colour --settle 5 ""
expect "" watch --settle ""
expect "cap2|caps" watch -o ca
expect "" watch caps ""

if [ "$failures" -ne 0 ]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: all cases pass"
