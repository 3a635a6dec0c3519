#!/usr/bin/env bash
# The main job on a built-in sample: build, load the plug-in in the host and
# show what it reports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine build/bin/crwhost.exe info
