#!/usr/bin/env bash
# Builds the Debian package build/package/quorvale_<version>_<arch>.deb and
# prints its path.
#
# With --check it then also
#   - compares the package's file list with the one expected here,
#   - unpacks it and runs the unpacked quorvale-cli: --version, and the
#     thumbnailer entry's command line on a SER file,
#   - checks the SER type with a MIME database made from the unpacked
#     definition: a SER file is video/ser, another .ser file is not,
#   - runs desktop-file-validate, appstreamcli validate and lintian; any error
#     fails the check.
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
rm -f "$build"/quorvale_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
debs=("$build"/quorvale_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "error: cpack made no single quorvale_*.deb in $build" >&2
  exit 1
fi
deb=${debs[0]}
echo "$deb"
$check || exit 0

fail() {
  echo "package check: FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-deb -f "$deb" Version)

# Only runtime files, all of them.
expected="/usr/bin/quorvale
/usr/bin/quorvale-cli
/usr/share/applications/quorvale.desktop
/usr/share/doc/quorvale/changelog.gz
/usr/share/doc/quorvale/copyright
/usr/share/icons/hicolor/scalable/apps/quorvale.svg
/usr/share/man/man1/quorvale-cli.1.gz
/usr/share/man/man1/quorvale.1.gz
/usr/share/metainfo/org.quorvale.quorvale.metainfo.xml
/usr/share/mime/packages/quorvale.xml
/usr/share/thumbnailers/quorvale.thumbnailer"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package's files differ from the expected list (< expected, > packed)"
fi
if dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit !bad }'; then
  fail "files not owned by root"
fi
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$changelog_version" = "$version" ] || fail "packaging/changelog is at $changelog_version, the package at $version"
echo "package: $(basename "$deb"), $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/' | wc -l) files"
echo "  Depends: $(dpkg-deb -f "$deb" Depends)"

# The unpacked programs run.
root=$work/root
dpkg-deb -x "$deb" "$root"
got=$("$root/usr/bin/quorvale-cli" --version)
[ "$got" = "quorvale-cli $version" ] || fail "unpacked quorvale-cli --version says '$got'"
echo "  unpacked: $got"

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
lintian --fail-on error --display-info "$deb" || fail "lintian found errors"
echo "package check: OK"
