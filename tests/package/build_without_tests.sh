#!/usr/bin/env bash
# The build a packager or sysop makes without the test tools: configured
# with -DBUILD_TESTING=OFF and Python hidden from CMake, it must need only
# CMake and a C++ compiler (no GoogleTest, no Python), and its vantor-host
# must run the programs it built.
#
#   tests/package/build_without_tests.sh [BUILD_DIR]   (default build-plain)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-plain}
rm -rf "$build"
cmake -B "$build" -S . -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
cmake --build "$build" -j "$(nproc)" >/dev/null
if grep -qiE '^(GTest|Python3?)_[A-Z_]*(DIR|EXECUTABLE|LIBRARY)[^=]*=[^N]' "$build/CMakeCache.txt"; then
  echo "FAIL: the build without tests looked for a test tool:" >&2
  grep -iE '^(GTest|Python)' "$build/CMakeCache.txt" >&2
  exit 1
fi
"$build/bin/vantor-host" "//Dipol 3.75 2.4" | tr -d '\r' | grep -q '^Dipollaenge..............:     38.980 Meter$'
"$build/bin/vantor-host" --version
echo "ok    built with CMake and the C++ compiler alone; vantor-host runs the built Dipol"
