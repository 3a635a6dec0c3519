#!/usr/bin/env bash
# Every benchmark, each side by side with its peer in one run. Not a test:
# the numbers depend on the machine. Results go to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

echo "== raw development through the plug-in's exports against dcraw -q 3 (Wine)"
sh bench/develop/dll.sh build build-bench /tmp/korvid-dll-bench 3
echo "== raw development against dcraw -q 0, dcraw -q 3 and LibRaw (native)"
sh bench/develop/run.sh build-bench /tmp/korvid-develop-bench 5
echo "== raw decoding (native)"
build-bench/bench/raw/raw_bench
echo "== resampling against ImageMagick, one thread (i686 under Wine; native for reference)"
wine build/bench/imagelib/imagelib_bench.exe
build-bench/bench/imagelib/imagelib_bench
echo "== preview road against development road, through the exports (Wine)"
xvfb-run -a wine build/bench/imagelib/imagelib_road_bench.exe build/samples/PowerShot_G2.crw
echo "== browsing the sample folder through the exports (Wine) beside tjbench"
sh bench/browse/run.sh "$PWD/build"
echo "== plug-in folder scan, cold and cached (Wine)"
sh bench/pluginmgr/run.sh "$PWD/build"
echo "== 1000 opens without and with the standard decoder: memory and road (Wine)"
xvfb-run -a wine build/bench/pluginmgr/pluginmgr_open_bench.exe 1000
