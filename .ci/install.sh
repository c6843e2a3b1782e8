#!/usr/bin/env bash
# Installs the Debian packages that the builds, the tests and the checks
# need, where any is missing. Waits for another apt to finish rather than
# failing on its lock, so two runs on one machine can start together.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev googletest
  clang libclang-rt-14-dev libc++-dev libc++abi-dev
  clang-tidy clang-format cppcheck tmux valgrind time gzip groff-base
  dpkg-dev lintian diffoscope-minimal reuse
  python3 python3-debian python3-license-expression python3-jsonschema
  glibc-source
  g++-mingw-w64-x86-64 wine64 zip unzip
  g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix
  g++-aarch64-linux-gnu qemu-user
  emscripten chromium firefox-esr
  # The page's monospace fonts: the one it names, and two more that the
  # page's tests can be run in alone (page_test.js --font), since a
  # check's verdict must not depend on the font.
  fonts-dejavu-core fonts-liberation2 fonts-noto-mono
  poppler-utils
)
# The screen-reader test: Orca on a virtual display with its accessibility
# bus, and xdotool for the keys it sends as X events. Their recommends would
# bring a desktop's worth; speech-dispatcher comes as a dependency but the
# test never starts it. The page's printout is read back by pdftotext
# (poppler-utils, above).
quiet_packages=(orca xvfb at-spi2-core dbus-daemon xdotool)
# From Debian's other architectures: 32-bit wine for the 32-bit exe (its
# recommends would bring a desktop's worth of libraries), and arm64's own C
# library, which follows the security updates, for the arm64 program.
foreign_packages=(wine32:i386 libc6-dev:arm64)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_quiet=() missing_foreign=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
for p in "${quiet_packages[@]}"; do
  installed "$p" || missing_quiet+=("$p")
done
for p in "${foreign_packages[@]}"; do
  installed "$p" || missing_foreign+=("$p")
done
((${#missing[@]} + ${#missing_quiet[@]} + ${#missing_foreign[@]})) || exit 0

echo "installing: ${missing[*]} ${missing_quiet[*]} ${missing_foreign[*]}"
apt=(apt-get -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive
for p in "${missing_foreign[@]}"; do
  arch=${p#*:}
  dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
done
"${apt[@]}" update
if ((${#missing[@]})); then
  "${apt[@]}" install -y "${missing[@]}"
fi
if ((${#missing_quiet[@]})); then
  "${apt[@]}" install -y --no-install-recommends "${missing_quiet[@]}"
fi
if ((${#missing_foreign[@]})); then
  "${apt[@]}" install -y --no-install-recommends "${missing_foreign[@]}"
fi
