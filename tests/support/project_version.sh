#!/bin/sh
# Prints the release version, which project(VERSION ...) of the top-level
# CMakeLists.txt names once; the scripts read it here instead of spelling it.
#
#   tests/support/project_version.sh [SOURCE_DIR]
exec sed -n 's/^project(VantorTools VERSION \([0-9][0-9.]*\) .*/\1/p' "${1:-$(dirname "$0")/../..}/CMakeLists.txt"
