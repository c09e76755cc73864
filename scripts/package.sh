#!/usr/bin/env bash
# Builds the two Debian packages from one build and prints their paths:
#   build/package/quorvale-cli_<version>_<arch>.deb  the command line, no Qt
#   build/package/quorvale_<version>_<arch>.deb      the window
#
# With --check it then also
#   - compares each package's file list with the one expected here, and
#     checks their dependencies: quorvale on quorvale-cli of the same version
#     and on fonts-liberation2 (and recommending the emoji font of the log's
#     symbols), quorvale-cli on no Qt, X11 or OpenGL package,
#   - unpacks both into a scratch root and checks that the unpacked
#     quorvale-cli needs no Qt or X11 library (objdump -p, ldd), then runs it:
#     --version, the thumbnailer entry's command line on a SER file, and its
#     bash completion,
#   - checks the SER type with a MIME database made from the unpacked
#     definition: a SER file is video/ser, another .ser file is not,
#   - runs desktop-file-validate, appstreamcli validate and lintian on both;
#     any error fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: bash scripts/package.sh [--check]" >&2; exit 2 ;;
esac

bash scripts/setup.sh

# Files and folders in the package take their modes from the build; Debian
# refuses group-writable ones.
umask 022
build=build/package
# Debian's hardening flags, all of them: stack protector, fortified
# functions, read-only relocations, immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
one_deb() {
  local debs=("$build/$1"_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "error: cpack made no single $1_*.deb in $build" >&2
    exit 1
  fi
  echo "${debs[0]}"
}
cli_deb=$(one_deb quorvale-cli)
window_deb=$(one_deb quorvale)
echo "$cli_deb"
echo "$window_deb"
$check || exit 0

fail() {
  echo "package check: FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-deb -f "$window_deb" Version)
[ "$(dpkg-deb -f "$cli_deb" Version)" = "$version" ] || fail "the two packages have different versions"
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$changelog_version" = "$version" ] || fail "packaging/changelog is at $changelog_version, the packages at $version"
# The project holds no domain yet: its address is at one reserved for
# examples (RFC 2606), never at a name someone else may register.
maintainer=$(dpkg-deb -f "$cli_deb" Maintainer)
for deb in "$cli_deb" "$window_deb"; do
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "the two packages have different maintainers"
done
[ "$(dpkg-parsechangelog -l packaging/changelog -S Maintainer)" = "$maintainer" ] ||
  fail "packaging/changelog names another maintainer than the packages"
grep -qE '@(example\.(org|com|net)|[^>]*\.(example|invalid|test))>$' <<<"$maintainer" ||
  fail "the maintainer's address is not at a domain reserved for examples: $maintainer"

# Only runtime files, all of them, each in its package.
check_files() {
  local deb=$1 expected=$2 actual
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
  if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the files of $(basename "$deb") differ from the expected list (< expected, > packed)"
  fi
  if dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit !bad }'; then
    fail "files of $(basename "$deb") not owned by root"
  fi
  echo "package: $(basename "$deb"), $(wc -l <<<"$actual") files, $(dpkg-deb -f "$deb" Installed-Size) KiB installed"
  echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
}
check_files "$cli_deb" "/usr/bin/quorvale-cli
/usr/share/bash-completion/completions/quorvale-cli
/usr/share/doc/quorvale-cli/changelog.gz
/usr/share/doc/quorvale-cli/copyright
/usr/share/man/man1/quorvale-cli.1.gz
/usr/share/mime/packages/quorvale.xml
/usr/share/thumbnailers/quorvale.thumbnailer"
check_files "$window_deb" "/usr/bin/quorvale
/usr/share/applications/quorvale.desktop
/usr/share/doc/quorvale/changelog.gz
/usr/share/doc/quorvale/copyright
/usr/share/icons/hicolor/scalable/apps/quorvale.svg
/usr/share/man/man1/quorvale.1.gz
/usr/share/metainfo/org.quorvale.quorvale.metainfo.xml"

# What each package pulls in. A headless machine installs quorvale-cli alone.
graphical='qt|libx11|libxcb|libxext|libgl|libegl|libwayland|libfontconfig|libfreetype'
depends=$(dpkg-deb -f "$cli_deb" Depends)
if grep -qiE "$graphical" <<<"$depends"; then fail "quorvale-cli depends on graphical libraries: $depends"; fi
depends=$(dpkg-deb -f "$window_deb" Depends)
grep -qF "quorvale-cli (= $version)" <<<"$depends" || fail "quorvale does not depend on quorvale-cli (= $version)"
grep -qE '(^|, )fonts-liberation2(,|$)' <<<"$depends" || fail "quorvale does not depend on fonts-liberation2"
[ "$(dpkg-deb -f "$window_deb" Recommends)" = fonts-noto-color-emoji ] ||
  fail "quorvale does not recommend fonts-noto-color-emoji"

# Both unpacked into one scratch root; the command line links no graphical
# library, directly (objdump) or through another library (ldd).
root=$work/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"
needed=$(objdump -p "$root/usr/bin/quorvale-cli" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump found no libraries in the unpacked quorvale-cli"
if grep -iE "$graphical" <<<"$needed"; then fail "the unpacked quorvale-cli needs the libraries above"; fi
if ldd "$root/usr/bin/quorvale-cli" | grep -iE "$graphical"; then
  fail "the unpacked quorvale-cli loads the libraries above"
fi
# Read whole, not piped into grep -q: grep leaving at the first match ends
# objdump by SIGPIPE, which pipefail takes for a failure.
window_needed=$(objdump -p "$root/usr/bin/quorvale")
grep -q 'NEEDED.*libQt6Widgets' <<<"$window_needed" || fail "the unpacked quorvale does not link Qt Widgets"
echo "  unpacked quorvale-cli needs: $(paste -sd ' ' <<<"$needed")"
got=$("$root/usr/bin/quorvale-cli" --version)
[ "$got" = "quorvale-cli $version" ] || fail "unpacked quorvale-cli --version says '$got'"
echo "  unpacked: $got"
# The installed completion is found under the program's name and offers its commands.
commands=$(PATH="$root/usr/bin:$PATH" bash -c '
  source "$1/usr/share/bash-completion/completions/quorvale-cli"
  COMP_WORDS=(quorvale-cli ""); COMP_CWORD=1
  "$(complete -p quorvale-cli | awk "{ print \$3 }")"
  echo "${COMPREPLY[*]}"' bash "$root")
[[ " $commands " == *" previews "* && " $commands " == *" thumbnail "* ]] ||
  fail "the installed bash completion offers '$commands'"
echo "  bash completion: $commands"

# The thumbnailer line, filled in as a file manager fills it in.
ser=$work/capture.ser
{
  printf 'LUCAM-RECORDER'
  printf '\0\0\0\0\0\0\0\0\0\0\0\0'   # camera, colour id 0, byte order
  printf '\x40\0\0\0\x30\0\0\0'       # width 64, height 48
  printf '\x10\0\0\0\x01\0\0\0'       # depth 16, one frame
  head -c 138 /dev/zero
  head -c 6144 /dev/urandom
} >"$ser"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/quorvale.thumbnailer")
read -r -a words <<<"$exec_line"
args=("$root/usr/bin/${words[0]}")
for word in "${words[@]:1}"; do
  word=${word//%s/32}
  word=${word//%i/$ser}
  word=${word//%o/$work/thumbnail.png}
  args+=("$word")
done
"${args[@]}" || fail "the thumbnailer line '$exec_line' failed"
[ "$(file --brief "$work/thumbnail.png")" = "PNG image data, 32 x 24, 8-bit grayscale, non-interlaced" ] ||
  fail "the thumbnailer wrote $(file --brief "$work/thumbnail.png")"
echo "  thumbnailer: '$exec_line' wrote a 32 x 24 PNG"

# The SER type, in a MIME database of the system's types and ours. GNOME's
# way (GIO) and the generic one (File::MimeInfo) must agree: a SER file is
# video/ser whatever its name, a serialised Java object named .ser is not.
mkdir -p "$work/data/mime/packages"
cp "$root/usr/share/mime/packages/quorvale.xml" "$work/data/mime/packages/"
update-mime-database "$work/data/mime" >/dev/null 2>&1
cp "$ser" "$work/capture.dat"
printf '\xac\xed\x00\x05sr\x00\x04Test' >"$work/object.ser"
for desktop in GNOME ""; do
  for file in capture.ser capture.dat object.ser; do
    type=$(XDG_DATA_HOME="$work/data" XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$work/$file")
    want=video/ser
    [ "$file" = object.ser ] && [ "$type" != video/ser ] && want=$type
    [ "$type" = "$want" ] || fail "xdg-mime (desktop '${desktop:-none}') calls $file $type"
  done
done
echo "  xdg-mime: SER files are video/ser, other .ser files are not"

# Validators: errors fail, anything else is shown. desktop-file-validate's
# hints (a second main category) are left out.
if ! out=$(desktop-file-validate "$root/usr/share/applications/quorvale.desktop"); then
  echo "$out" >&2
  fail "desktop-file-validate"
fi
grep -v ': hint: ' <<<"$out" || true
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvale.quorvale.metainfo.xml" ||
  fail "appstreamcli validate"
lintian --fail-on error --display-info "$cli_deb" "$window_deb" || fail "lintian found errors"
echo "package check: OK"
