# Sourced by run.sh and test.sh: installs the Debian packages named, and only
# those that are missing, saying which.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and testing the core needs; python3 runs the test that holds
# the sources' includes to the layers (tests/layering); libxcomposite-dev lets
# the locker's end-to-end test find the composite overlay window that
# xsecurelock locks in. The Wayland front end needs libwayland-client
# (libwayland-dev), wayland-scanner (libwayland-bin) to generate the
# protocols' code, the protocols' files (wayland-protocols), xkbcommon for the
# keys, xkb-data for the keymap its unit test compiles from names, and
# pkgconf (pkg-config), through which the build finds them all.
# kestrino-render writes animated WebP with libwebp's animation encoder
# (libwebp-dev, which brings libwebpmux and, for its test's decoder,
# libwebpdemux).
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  libwebp-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libfltk1.3-dev python3
  libxcomposite-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev xkb-data
  pkgconf)

# What the end-to-end tests run the saver with: an X server without a screen,
# synthetic keys and pointer moves, a nested server with two monitors
# (Xephyr), xrandr to change the monitors while the saver runs, the real
# xscreensaver daemon to run the hack, the real xsecurelock to lock the
# screen with the hack as its saver (its saver_xscreensaver module runs
# hacks), and xmllint to check the hack's XML. On Wayland: sway and weston
# as headless compositors, grim to read sway's outputs back, wtype for keys,
# swayidle to start the saver on idle, and passwd (useradd) for the
# unprivileged user sway and xsecurelock run as. kestrino-render's test pipes
# its PPM stream through ffmpeg and counts the frames with ffprobe (both in
# ffmpeg), as the docs tell users to make a video.
E2E_PACKAGES=(xvfb xdotool xserver-xephyr x11-xserver-utils xscreensaver xsecurelock
  libxml2-utils sway weston grim wtype swayidle passwd ffmpeg)

# What making and checking the Debian package needs: dpkg-shlibdeps (in
# dpkg-dev) for its dependencies, lintian, debootstrap for the clean Debian
# the package test installs it into, and groff for its manual pages.
DEB_PACKAGES=(dpkg-dev lintian debootstrap groff-base)

# What the libFuzzer targets need: clang and its sanitizer and fuzzer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# What the Windows build and its tests need: the mingw-w64 cross compiler
# (GoogleTest is built from the googletest sources that libgtest-dev brings),
# Wine to run the tests, an X server without a screen for the saver's
# windows, a nested X server of two Xinerama heads for two monitors, and
# NSIS (makensis) for the installer.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 googletest wine wine64 xvfb xserver-xephyr nsis)

# What the web page needs: Debian's emscripten (its clang, lld and binaryen)
# to build it, Python for ./run.sh web's server, and for its tests Debian's
# Chromium, driven from Node.js by playwright-core (tests/web, from npm).
WEB_PACKAGES=(emscripten python3)
WEB_TEST_PACKAGES=(chromium)

# Node.js and npm, when no node is on PATH (a machine may have its own
# Node.js from elsewhere, which Debian's packages would clash with).
ensure_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  ensure_packages nodejs npm
}
