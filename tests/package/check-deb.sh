#!/usr/bin/env bash
# The Debian package as a user gets it:
#   tests/package/check-deb.sh BUILD_DIR WORK_DIR VERSION MPR_DLL
# makes kestrino_VERSION_amd64.deb from BUILD_DIR with cpack, lints it, and
# installs it with apt into a clean Debian 12 (a minbase debootstrap, so that
# only the libraries the package depends on are there); then checks that
# every file is where the desktops and screen saver daemons look, and no
# other, that the programs run from there, that the saver looks for its
# password libraries in /usr/lib/kestrino (MPR_DLL, a stand-in that records
# its calls, is put there), and that the manual pages give groff no warning.
# Needs root (debootstrap and chroot) and Debian's mirror; skips (77)
# without root. The clean system is kept in WORK_DIR/base for the next run.
set -euo pipefail
build=$1 work=$2 version=$3 mpr_dll=$4
mirror=${KESTRINO_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing into a clean Debian needs root (debootstrap, chroot)"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $1 (at $SECONDS s)"; }

deb=$work/out/kestrino_${version}_amd64.deb
root=$work/root
rm -rf "$work/out" "$root"
mkdir -p "$work/out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; fail "cpack"; }
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work/out")"

step "dependencies"
# dpkg-shlibdeps derives them from the programs: the Wayland front end's
# libraries must be among them, or the saver would not start on a desktop
# that lacks them.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libwayland-client0 libxkbcommon0 libx11-6 libfltk1.3; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

step "lintian"
# Its tags of every level are shown; errors and warnings fail.
lint_status=0
lint=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lint_status=$?
grep -v 'running with root privileges' <<<"$lint" || true
[ "$lint_status" -eq 0 ] || fail "lintian has errors or warnings"

step "a clean Debian 12"
if [ ! -e "$work/base/.complete" ]; then
  rm -rf "$work/base"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
  touch "$work/base/.complete"
fi
cp -a "$work/base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }

step "the files"
# Every file the package holds (links included, folders left out), each
# where it belongs, and the library directory that ships empty.
expected="/usr/bin/kestrino
/usr/bin/kestrino-render
/usr/libexec/xscreensaver/kestrino
/usr/share/applications/screensavers/kestrino.desktop
/usr/share/doc/kestrino/changelog.gz
/usr/share/doc/kestrino/copyright
/usr/share/man/man1/kestrino-render.1.gz
/usr/share/man/man6/kestrino.6.gz
/usr/share/xscreensaver/config/kestrino.xml"
installed=$(in_root dpkg -L kestrino | while read -r path; do
  [ -d "$root$path" ] && [ ! -L "$root$path" ] || echo "$path"
done | sort)
[ "$installed" = "$expected" ] ||
  fail "the package's files differ from those expected:$(diff <(echo "$expected") <(echo "$installed"))"
[ -d "$root/usr/lib/kestrino" ] || fail "no /usr/lib/kestrino"
[ "$(readlink -f "$root/usr/libexec/xscreensaver/kestrino")" = "$(readlink -f "$root/usr/bin/kestrino")" ] ||
  fail "/usr/libexec/xscreensaver/kestrino is not the saver"

step "the programs"
# Each program's help and version, with only the libraries the package
# brought.
for program in kestrino kestrino-render; do
  in_root "$program" --help >/dev/null || fail "$program --help"
  shown=$(in_root "$program" --version) || fail "$program --version"
  [ "$shown" = "$program $version" ] || fail "$program --version says '$shown'"
done
in_root kestrino-render --size 64x36 --frames 2 --seed 1 --out /tmp/frames >/dev/null ||
  fail "kestrino-render cannot render"
[ -s "$root/tmp/frames/frame-0002.png" ] || fail "kestrino-render wrote no frames"
# The password change, from the library directory compiled in: no override.
cp "$mpr_dll" "$root/usr/lib/kestrino/MPR.DLL"
in_root env KESTRINO_TEST_MARKER=/tmp/marker kestrino /a 1234 || fail "kestrino /a"
[ "$(cat "$root/tmp/marker" 2>/dev/null)" = "PwdChangePasswordA SCRSAVE 1234 0 0" ] ||
  fail "kestrino /a did not call MPR.DLL in /usr/lib/kestrino"

step "the manual pages"
for page in "$root"/usr/share/man/man*/kestrino*.gz; do
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

rm -rf "$root"
echo "kestrino_${version}_amd64.deb: lintian clean, installed into a clean Debian 12, runs ($SECONDS s)"
