#!/usr/bin/env bash
# The main job on a built-in sample: build, then let the command-line host
# drive the plug-in as the viewer does: its record, a generated G2 CRW file's
# information and metadata, and the picture by both roads, into PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
sample=build/samples/PowerShot_G2.crw
out=build/demo
mkdir -p "$out"

host() {
  # The host shows a window of its own; without a display, use a virtual one.
  if [ -n "${DISPLAY:-}" ]; then wine build/bin/crwhost.exe "$@"; else xvfb-run -a wine build/bin/crwhost.exe "$@"; fi
}

echo "== the plug-in"
host info
echo "== $sample"
host open "$sample"
host metadata "$sample"
echo "== full raw development (mode 2: never the preview)"
host decode "$sample" "$out/PowerShot_G2.png" --mode 2
echo "== browsing size from the embedded preview (mode 3)"
host decode "$sample" "$out/PowerShot_G2-800x600.png" --size 800x600 --mode 3
echo "Open $out/PowerShot_G2.png and $out/PowerShot_G2-800x600.png to look at the pictures."
