#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the format and runs
# every test: a short smoke of every fuzz harness (64- and 32-bit), the native
# portable tests under AddressSanitizer/UBSan, then the Windows tests under
# Wine with an X server for the windowed ones.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --native

echo "== format (clang-format, .clang-format at the root)"
bash scripts/check-format.sh || {
  echo "format: run scripts/check-format.sh --fix and commit the result" >&2; exit 1; }

echo "== fuzz smoke (each libFuzzer harness for a few seconds)"
bash scripts/fuzz.sh --smoke
FUZZ_WIDTH=32 bash scripts/fuzz.sh --smoke

echo "== native tests (sanitizers)"
ctest --test-dir build-native --output-on-failure -j"$(nproc)"

echo "== Windows tests under Wine"
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# One X server for the run; tests share one Wine prefix, so they run one after
# another (the plug-in's unload clean-up owns the whole temporary root).
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wineserver -p 2>/dev/null || true
  wineboot -i >/dev/null 2>&1 || true
  status=0
  ctest --test-dir build --output-on-failure || status=$?
  wineserver -k 2>/dev/null || true
  exit $status'
