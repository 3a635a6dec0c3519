#!/usr/bin/env bash
# Drives the C host (chost.c) against the real plug-in under Wine:
#   run.sh CHOST.exe Korvid.vkx crwgen.exe
# Dates and apertures are checked against ExifTool's reading of the same
# files; the unload cases run several Wine processes side by side.
set -uo pipefail
chost=$1 dll=$2 crwgen=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

win() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "FAIL: $*"; failed=1; }
host() { wine "$chost" "$@"; }

DLL=$(win "$dll")
small() {  # small() FILE [crwgen options]: a quick 64 x 48 file of an unknown camera
  local out=$1; shift
  wine "$crwgen" --model "Canon Test Camera" --width 64 --height 48 "$@" --out "$out" || fail "crwgen $*"
}

temp=$(winepath -u "$(host temp | tr -d '\r')" 2>/dev/null)
root="${temp%/}/Korvid"
[ -d "$temp" ] || fail "no temporary folder ($temp)"

echo "== records and slots"
host records "$DLL" || fail "records"
small "$work/slots.crw"
host image "$DLL" "$(win "$work/slots.crw")" 64 48 || fail "image slots"
convert -size 40x30 xc:'#3366cc' "$work/std.jpg" || fail "convert"
host stdimage "$(win "$(dirname "$dll")/IDE_VelkorStd.vkx")" "$(win "$work/std.jpg")" 40 30 || fail "standard image slots"

echo "== progress pump: WM_QUIT and a close during the development"
host pump "$DLL" "$(win "$work/slots.crw")" || fail "pump"

echo "== dates: the camera's clock, whatever the zone, also past 2038"
# stamp, the camera clock as a fixed text
while read -r stamp text; do
  small "$work/date.crw" --time "$stamp"
  expected=$(exiftool -n -s3 -DateTimeOriginal "$work/date.crw")
  [ "$expected" = "$text" ] || fail "ExifTool reads $expected from crwgen's $stamp, not $text"
  for zone in UTC EST5EDT; do
    rm -f "$work/date.tif"
    TZ=$zone host exif "$DLL" "$(win "$work/date.crw")" "$(win "$work/date.tif")" || fail "exif TZ=$zone"
    for tag in DateTimeOriginal CreateDate ModifyDate; do
      got=$(exiftool -n -s3 -"$tag" "$work/date.tif")
      [ "$got" = "$expected" ] || fail "TZ=$zone: $tag reads '$got', ExifTool reads '$expected' in the CRW"
    done
  done
done <<'EOF'
1041422400 2003:01:01 12:00:00
951825599 2000:02:29 11:59:59
4102488000 2100:01:01 12:00:00
EOF

echo "== aperture: APEX as EXIF defines it"
for f in 2.8 5.6 8 11 22; do
  small "$work/av.crw" --aperture "$f"
  rm -f "$work/av.tif"
  host exif "$DLL" "$(win "$work/av.crw")" "$(win "$work/av.tif")" || fail "exif f/$f"
  # ExifTool turns both the camera's value and EXIF's APEX value into an f-number; the
  # camera's nominal f/5.6 and the exact 2^2.5 lie 1 % apart.
  crw=$(exiftool -n -s3 -Aperture "$work/av.crw")
  tif=$(exiftool -n -s3 -ApertureValue "$work/av.tif")
  awk -v a="$crw" -v b="$tif" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a > 0 && d / a < 0.02) }' ||
    fail "f/$f: the CRW reads f-number $crw, the plug-in's ApertureValue reads $tif"
done

echo "== unload: another process's open image survives"
small "$work/held.crw"
rm -f "$work/ready" "$work/go"
host hold "$DLL" "$(win "$work/held.crw")" "$(win "$work/ready")" "$(win "$work/go")" &
holder=$!
for _ in $(seq 600); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || fail "the holder did not stage"
host unload "$DLL" || fail "unload beside the holder"
[ -d "$root" ] || fail "the other process's unload removed the root of a live workspace"
touch "$work/go"
wait "$holder" || fail "the held image did not survive the other process's unload"

echo "== unload: this module's own workspace goes, and the root with it"
host leave "$DLL" "$(win "$work/held.crw")" 0 || fail "leave"
[ -d "$root" ] && fail "the root outlived the unload ($(ls -A "$root" | tr '\n' ' '))"

echo "== unload: a dead process's workspace is reclaimed"
host crash "$DLL" "$(win "$work/held.crw")" || fail "crash"
[ -d "$root/Temp_Korvid_76543_0" ] || fail "the dead process left no workspace"
host unload "$DLL" || fail "unload after the dead process"
[ -d "$root/Temp_Korvid_76543_0" ] && fail "the dead process's workspace was not reclaimed"
[ -d "$root" ] && fail "the root outlived the reclaim"

exit $failed
