#!/usr/bin/env bash
# Tests .ci/lanes/relink.sh: it passes a relink done right and fails on each
# fault it is there to catch. It runs the lane in a small stand-in of the
# repository: a project that links a static-pie "trenvik" with a map and
# packs it in a .deb, its source tarball, and a releasing.md whose two
# recipes relink it, built here into build/packages/ and build/<preset>/ as
# the downloads lane would. Each fault goes into a copy of that tree:
#   - the relink takes other start files (its own copy of rcrt1.o, through
#     -B): the link map's LOAD lines differ, and nothing else does;
#   - the recipe needs the network (it connects to a listener of this
#     test's own on 127.0.0.1, which the lane's offline recipe cannot see);
#   - the doc's warning is worded otherwise than the build's;
#   - the download's own program writes the marker of the changed glibc.
# The stand-in's second download takes the arm64 preset's name, which the
# lane asks for, but is built for this machine, with env in qemu's place.
# Writes WORK alone (default build/ci-scratch/test-relink).
# Usage: .ci/lanes/relink_test.sh [WORK]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
repo=$PWD
work=$(realpath -m "${1:-build/ci-scratch/test-relink}")
rm -rf "$work"
mkdir -p "$work"
fixture=$work/fixture
version=1.0.0
# What .ci/lanes/relink.sh's changed isatty.o writes.
marker="changed glibc: isatty.o, relinked"

mkdir -p "$fixture/.ci/lanes" "$fixture/docs" "$fixture/build/packages"
ln -s "$repo/.ci/lanes/relink.sh" "$fixture/.ci/lanes/relink.sh"
printf '#!/bin/sh\necho %s\n' "$version" >"$fixture/.ci/version.sh"
chmod +x "$fixture/.ci/version.sh"

# The project: it prints the worked example's line, takes isatty.o, and
# says the warning the doc quotes when TRENVIK_MODIFIED_GLIBC is on.
cat >"$fixture/main.cpp" <<'EOF'
#include <cstdio>
#include <unistd.h>
#ifdef TRENVIK_FIXTURE_MARKED
__attribute__((constructor)) static void marked() {
  static const char line[] = TRENVIK_FIXTURE_MARKED "\n";
  (void)write(2, line, sizeof line - 1);
}
#endif
int main() {
  if (isatty(0) != 0) {
    return 1;
  }
  std::puts("DivX Video bitrate should be set to 933 kbps, but cut it some slack!");
  return 0;
}
EOF
cat >"$fixture/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(trenvik VERSION 1.0.0 LANGUAGES CXX)
option(TRENVIK_MODIFIED_GLIBC "relinked with a changed glibc" OFF)
set(TRENVIK_FIXTURE_ARCH "" CACHE STRING "the .deb's architecture")
set(TRENVIK_FIXTURE_MARKED "" CACHE STRING "a line the program writes first")
set(TRENVIK_FIXTURE_LINK "" CACHE STRING "more link flags")
if(TRENVIK_MODIFIED_GLIBC)
  message(NOTICE "trenvik: warning: TRENVIK_MODIFIED_GLIBC is on: the stand-in's notices")
endif()
add_executable(trenvik main.cpp)
set_target_properties(trenvik PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
if(TRENVIK_FIXTURE_MARKED)
  target_compile_definitions(trenvik PRIVATE "TRENVIK_FIXTURE_MARKED=\"${TRENVIK_FIXTURE_MARKED}\"")
endif()
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/notices")
target_compile_options(trenvik PRIVATE -fPIE)
target_link_options(trenvik PRIVATE -static-pie "LINKER:-Map=${PROJECT_BINARY_DIR}/notices/trenvik.map"
  ${TRENVIK_FIXTURE_LINK})
install(TARGETS trenvik DESTINATION bin)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "Trenvik <dev@trenvik.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${TRENVIK_FIXTURE_ARCH}")
include(CPack)
EOF
cat >"$fixture/CMakePresets.json" <<'EOF'
{
  "version": 6,
  "configurePresets": [
    {"name": "release", "generator": "Ninja", "binaryDir": "${sourceDir}/build/${presetName}",
     "cacheVariables": {"CMAKE_BUILD_TYPE": "Release", "TRENVIK_FIXTURE_ARCH": "amd64"}},
    {"name": "linux-arm64-package", "inherits": "release",
     "cacheVariables": {"TRENVIK_FIXTURE_ARCH": "arm64",
                        "CMAKE_CROSSCOMPILING_EMULATOR": "/usr/bin/env"}}
  ]
}
EOF
# The recipes, as docs/releasing.md gives them.
# shellcheck disable=SC2016 # $HOME as the recipes spell it, and a fence
recipe() { # preset, the folder under $HOME, the relink's build folder, lines before
  printf '<!-- run-by: relink -->\n```sh\n%star -xzf trenvik-%s-source.tar.gz\ncd trenvik-%s\n' \
    "$4" "$version" "$version"
  printf 'cmake --preset %s -B %s -DCMAKE_EXE_LINKER_FLAGS=-L$HOME/%s -DTRENVIK_MODIFIED_GLIBC=ON%s\n' \
    "$1" "$3" "$2" "${5:-}"
  printf 'cmake --build %s\n```\n\n' "$3"
}
# shellcheck disable=SC2016
releasing() { # the warning's words, what goes before the release recipe, its extra flags
  printf '# Relinking\n\n'
  recipe release glibc/lib build/relink "${2:-}" "${3:-}"
  recipe linux-arm64-package glibc-arm64/lib build/relink-arm64 ""
  printf 'The configure step says\n\n```text\ntrenvik: warning: TRENVIK_MODIFIED_GLIBC is on: %s\n```\n' "$1"
}
releasing "the stand-in's notices" "" >"$fixture/docs/releasing.md"

# The downloads, as the downloads lane leaves them.
step() { # log, command...: run, or the log shown and the test stopped
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || { cat "$log"; exit 1; }
}
(cd "$fixture" && tar -czf "build/packages/trenvik-$version-source.tar.gz" \
  --transform "s|^|trenvik-$version/|" CMakeLists.txt CMakePresets.json main.cpp)
for preset in release linux-arm64-package; do
  step "$work/$preset.log" cmake -S "$fixture" --preset "$preset"
  step "$work/$preset.log" cmake --build "$fixture/build/$preset"
  (cd "$fixture/build/$preset" && step "$work/$preset.log" cpack)
  mv "$fixture/build/$preset"/trenvik_*.deb "$fixture/build/packages/"
done
# The release download again, its program writing the marker.
step "$work/marked.log" cmake -S "$fixture" -B "$work/marked" -G Ninja \
  -DTRENVIK_FIXTURE_ARCH=amd64 "-DTRENVIK_FIXTURE_MARKED=$marker"
step "$work/marked.log" cmake --build "$work/marked"
(cd "$work/marked" && step "$work/marked.log" cpack)

lane() { # tree, its log: the lane's status
  local status=0
  HOME=$work/home timeout 600 "$1/.ci/lanes/relink.sh" >"$2" 2>&1 || status=$?
  return "$status"
}
failures=0
if lane "$fixture" "$work/pristine.log"; then
  echo "the lane passes a relink done right"
else
  echo "FAIL: the lane fails a relink done right:"
  tail -n 30 "$work/pristine.log"
  failures=$((failures + 1))
fi

# A listener on this machine's loopback, for the recipe that needs the
# network; it ends when this test does.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
s.settimeout(600)
for _ in range(8):
    s.accept()[0].close()
' >"$work/port" &
listener=$!
trap 'kill "$listener" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(cat "$work/port")
[[ -n $port ]] || { echo "the loopback listener did not start"; exit 1; }

# fault | what the lane must say
cases=(
  "start-files|the relink took other files than the download's link"
  "network|the release recipe of docs/releasing.md failed"
  "warning|the release relink did not say, as docs/releasing.md does"
  "marked-download|the download itself writes the marker"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r fault words <<<"$entry"
  tree=$work/$fault
  cp -a "$fixture" "$tree"
  rm -rf "$tree/build/ci-scratch"
  case $fault in
    start-files)
      # shellcheck disable=SC2016 # $HOME as the recipe spells it
      releasing "the stand-in's notices" \
        'mkdir -p $HOME/crt && cp "$(g++ -print-file-name=rcrt1.o)" $HOME/crt/'$'\n' \
        ' "-DTRENVIK_FIXTURE_LINK=-B$HOME/crt/"' >"$tree/docs/releasing.md"
      ;;
    network)
      releasing "the stand-in's notices" "exec 3<>/dev/tcp/127.0.0.1/$port"$'\n' "" \
        >"$tree/docs/releasing.md"
      ;;
    warning)
      releasing "the notices cover the stand-in" "" "" >"$tree/docs/releasing.md"
      ;;
    marked-download)
      cp "$work/marked/trenvik_${version}_amd64.deb" "$tree/build/packages/"
      ;;
  esac
  if lane "$tree" "$work/$fault.log"; then
    echo "FAIL: the lane passes a relink whose fault is: $fault"
    failures=$((failures + 1))
  elif ! grep -qF -- "$words" "$work/$fault.log"; then
    echo "FAIL: the lane fails on $fault, but does not say: $words"
    tail -n 30 "$work/$fault.log"
    failures=$((failures + 1))
  else
    echo "the lane fails on $fault: $words"
  fi
done
((failures == 0)) || { echo "relink lane test: $failures failures"; exit 1; }
echo "relink lane test passed: the lane passes the stand-in's relink and fails on each of ${#cases[@]} faults"
