#!/usr/bin/env bash
# The main job on a built-in sample: install what is missing, build, then let
# the command-line host drive the plug-in as the viewer does: its record, a
# generated G2 CRW file's information and metadata, the picture by both roads
# into PNG files, and the JPEG embedded in the file.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/demo
sample=build/samples/PowerShot_G2.crw
say() { printf '\n== %s\n' "$*"; }

# The host shows windows of its own (the viewer's, the progress bar); without
# a display the demo runs itself again under a virtual one.
if [ -z "${KORVID_DEMO_STAGE:-}" ]; then
  say "Installing what is missing (scripts/bootstrap.sh)"
  bash scripts/bootstrap.sh
  say "Building the plug-in folder, the host and the samples into build/ (a first build takes a few minutes)"
  mkdir -p "$out"
  log="$out/build.log"
  # The main pieces as they are done; the whole output goes to the log.
  bash scripts/build.sh >"$log" 2>&1 </dev/null &
  build=$!
  tail --pid="$build" -n +1 -f "$log" 2>/dev/null |
    grep --line-buffered -E "Built target (Korvid|IDE_VelkorStd|crwhost|crwgen|samples|korvid_help)$|error" |
    sed -u 's/^\[ *[0-9]*%\] //' || true
  if ! wait "$build"; then
    echo "The build failed; see $log" >&2
    exit 1
  fi
  echo "Built (the build's output is in $log)."
  if [ -z "${DISPLAY:-}" ]; then
    say "No display: starting a virtual one (xvfb-run)"
    exec xvfb-run -a env KORVID_DEMO_STAGE=host bash "$0" "$@"
  fi
fi

export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
host() { wine build/bin/crwhost.exe "$@"; }
# Wine's server leaves with the demo, before the display does (no broken X connections).
trap 'wineserver -k 2>/dev/null || true' EXIT

say "The plug-in (crwhost info)"
host info
say "The sample $sample (crwhost open, crwhost metadata)"
host open "$sample"
host metadata "$sample"
# The host names the road that answered; say so when it is not the one meant.
check_road() {
  local expected=$1 said=$2
  echo "$said"
  case "$said" in
    *": $expected,"*) ;;
    *) echo "NOTE: this picture did not come by the $expected road."
       if [ "$expected" = preview ]; then
         echo "  The preview road is closed: is IDE_VelkorStd.vkx beside Korvid.vkx, or does" \
           "\"PIFolder\" (HKCU\\Software\\Velkor\\PlugIns) name a folder without it?"
       fi ;;
  esac
  return 0
}
say "Full raw development, mode 2: never the preview (crwhost decode --mode 2)"
check_road development "$(host decode "$sample" "$out/PowerShot_G2.png" --mode 2)"
say "Browsing size from the embedded preview, mode 3 (crwhost decode --size 800x600 --mode 3)"
check_road preview "$(host decode "$sample" "$out/PowerShot_G2-800x600.png" --size 800x600 --mode 3)"
say "The embedded JPEG as the camera wrote it (crwhost preview)"
host preview "$sample" "$out/PowerShot_G2-embedded.jpg"
say "Done"
echo "Pictures:  $PWD/$out/PowerShot_G2.png (developed), $PWD/$out/PowerShot_G2-800x600.png (preview road),"
echo "           $PWD/$out/PowerShot_G2-embedded.jpg (embedded JPEG)"
echo "Plug-in:   $PWD/build/plugins/Korvid.vkx, with Korvid.chm and IDE_VelkorStd.vkx beside it"
echo "Host:      $PWD/build/bin/crwhost.exe (wine build/bin/crwhost.exe --help)"
