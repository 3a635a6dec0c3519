#!/bin/sh
# Builds and runs the scan benchmark under Wine: run.sh [build folder] [plug-ins] [rounds]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench-win}
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" --target pluginmgr_bench -j8 >/dev/null
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
wine "$build/bench/pluginmgr/pluginmgr_bench.exe" "${2:-50}" "${3:-5}"
