#!/usr/bin/env bash
# crwhost as a user runs it from a shell: its exit codes, what it writes and
# what it leaves, checked against exiftool, ImageMagick and the registry.
# Argument: the cross build's folder. Needs wine and a display.
set -u
build=$(cd "$1" && pwd)
exe="$build/bin/crwhost.exe"
company="KorvidTest cli"
key="HKCU\\Software\\$company\\Oculix\\Plugins\\Korvid"
scratch=$(mktemp -d)
cleanup() {
  rm -rf "$scratch"
  wine reg delete "HKCU\\Software\\$company" /f >/dev/null 2>&1
}
trap cleanup EXIT

failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
# expect DESCRIPTION COMMAND...: the command must succeed.
expect() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# run ARGS...: crwhost with its stdout, stderr and exit code kept.
run() {
  wine "$exe" --company "$company" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}
has() { grep -qE -- "$2" <<<"$1"; }
size_of() { identify -format '%m %w x %h' "$1" 2>/dev/null; }
mode_stored() { wine reg query "$key" /v JpegDecoding 2>/dev/null | tr -d '\r' | awk '/JpegDecoding/ {print $3}'; }
set_mode_stored() { wine reg add "$key" /v JpegDecoding /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }

in="$scratch/in"
mkdir -p "$in"
cp "$build/samples/PowerShot_G2.crw" "$build/samples/EOS_D30.crw" "$in/"
g2="$in/PowerShot_G2.crw"
# The full size is the frame the camera recorded, as exiftool reads it.
full=$(exiftool -s3 -p '$ImageWidth x $ImageHeight' "$g2")
head -c 20000 "$g2" >"$scratch/cut.crw"
echo "not a picture" >"$scratch/text.crw"

run --help
expect "--help documents every command and option" bash -c '
  for word in info open metadata decode preview dialog --numeric --size --mode --save-mode --quality \
              --format --plugin -q -v "debug-output"; do grep -q -- "$word" <<<"$1" || exit 1; done' _ "$out"
expect "--help exits 0" test "$status" = 0

set_mode_stored 3
run decode "$g2" "$scratch/full.png" --mode 2
expect "a full-size decode in mode 2 names the development road and its time" \
  has "$out" "^.*PowerShot_G2.crw: development, $full, [0-9]+\.[0-9]+ s -> .*full.png$"
expect "... writes a $full PNG" test "$(size_of "$scratch/full.png")" = "PNG $full"
expect "... and --mode lasted one run: the stored setting is still 3" test "$(mode_stored)" = 0x3

run decode "$g2" "$scratch/small.jpg" --size 800x600 --mode 3 --quality 95
expect "a browsing-size decode in mode 3 names the preview road" has "$out" "preview, 800 x 600, [0-9.]+ s"
expect "... writes an 800 x 600 JPEG" test "$(size_of "$scratch/small.jpg")" = "JPEG 800 x 600"
run decode "$g2" "$scratch/small30.jpg" --size 800x600 --mode 3 --quality 30
expect "--quality 30 writes a smaller file than --quality 95" \
  test "$(stat -c %s "$scratch/small30.jpg")" -lt "$(stat -c %s "$scratch/small.jpg")"

run decode "$g2" "$scratch/full.BMP" --mode 1
expect "mode 1 at full size takes the preview, enlarged, into a BMP" has "$out" "preview, $full"
expect "... a $full BMP" test "$(size_of "$scratch/full.BMP")" = "BMP3 $full"

set_mode_stored 2
run decode "$g2" "$scratch/saved.png" --size 800x600
expect "without --mode the saved setting (2) decides: development" has "$out" "development, $full"
run decode "$g2" "$scratch/saved.png" --size 800x600 --mode 1 --save-mode
expect "--save-mode keeps the mode as the setting" test "$(mode_stored)" = 0x1
set_mode_stored 3

before=$(ls "$scratch" | sort)
run decode "$g2" "$scratch/picture.tif"
expect "an output name of no known format is refused with exit 2" test "$status" = 2
expect "... saying which names work" has "$err" "\.png, \.bmp or \.jpg"
expect "... and nothing is written" test "$(ls "$scratch" | sort)" = "$before"
run decode "$g2" "$scratch/x.png" --mode 7
expect "--mode 7 is refused" test "$status" = 2

run decode "$scratch/cut.crw" "$scratch/cut.png"
expect "a truncated CRW fails with a non-zero exit" test "$status" != 0
expect "... says so on stderr, naming the file" has "$err" "cut.crw: "
expect "... and yields no picture" test ! -e "$scratch/cut.png"
run open "$scratch/cut.crw"
expect "open of a truncated CRW fails too" test "$status" != 0
run decode "$scratch/text.crw" "$scratch/text.png"
expect "a file that is no CRW: code and meaning on stderr" has "$err" "text.crw: not a CRW file \(-6\)"
expect "... nothing on stdout, exit 1" test "$status" = 1 -a -z "$out"
run decode "$scratch/missing.crw" "$scratch/missing.png"
expect "a missing file fails" test "$status" = 1 -a ! -e "$scratch/missing.png"

run decode "$g2" "$in/EOS_D30.crw" "$scratch/text.crw" "$scratch/many" --size 640x480
expect "several files go into a folder, each line counting files done" \
  bash -c 'grep -q "^\[1/3\] .*PowerShot_G2.crw: preview" <<<"$1" && grep -q "^\[2/3\] .*EOS_D30.crw: preview" <<<"$1" &&
           grep -q "^\[3/3\] .*text.crw: failed" <<<"$1" && grep -q "2 of 3 files decoded" <<<"$1"' _ "$out"
expect "... one PNG per file that decoded, exit 1 for the one that did not" \
  test -s "$scratch/many/PowerShot_G2.png" -a -s "$scratch/many/EOS_D30.png" -a ! -e "$scratch/many/text.png" -a "$status" = 1
run decode "$in" "$scratch/folder" --size 640x480 --format jpg
expect "a folder of CRW files, --format jpg" \
  test "$status" = 0 -a "$(size_of "$scratch/folder/EOS_D30.jpg")" = "JPEG 640 x 480" -a -s "$scratch/folder/PowerShot_G2.jpg"
run decode "$g2" "$scratch/one/" --size 640x480
expect "one file into a name ending in a slash goes into that folder" test "$status" = 0 -a -s "$scratch/one/PowerShot_G2.png"
run decode "$g2" "$in/EOS_D30.crw" "$scratch/two.png"
expect "several files into one picture name is refused" test "$status" = 2 -a ! -e "$scratch/two.png"

run -q decode "$g2" "$scratch/quiet.png" --size 640x480
expect "-q prints nothing on success" test "$status" = 0 -a -z "$out" -a -s "$scratch/quiet.png"
run -v decode "$g2" "$scratch/verbose.png" --size 640x480 --mode 3
expect "-v shows the plug-in's debug line and the bitmap" \
  bash -c 'grep -q "debug: Korvid: page decode from the preview" <<<"$1" && grep -q "bitmap: 640 x 480" <<<"$1"' _ "$out"

run preview "$g2" "$scratch/embedded.jpg"
exiftool -b -JpgFromRaw "$g2" >"$scratch/exiftool.jpg"
expect "preview writes the embedded JPEG byte for byte as exiftool extracts it" \
  cmp -s "$scratch/embedded.jpg" "$scratch/exiftool.jpg"
run preview "$g2" "$scratch/embedded.png"
expect "preview refuses a name other than .jpg" test "$status" = 2 -a ! -e "$scratch/embedded.png"
run preview "$scratch/text.crw" "$scratch/none.jpg"
expect "preview of a file that is no CRW fails" test "$status" = 1 -a ! -e "$scratch/none.jpg"

run metadata "$g2"
meta=$out
field() { exiftool -s3 -d '%Y-%m-%d %H:%M:%S' "-$1" "$g2"; }
expect "metadata: Make as exiftool reads it" has "$meta" "^Make: $(field Make)$"
expect "metadata: Model" has "$meta" "^Model: $(field Model)$"
expect "metadata: Artist is the owner name" has "$meta" "^Artist: $(field OwnerName)$"
expect "metadata: DateTimeOriginal readable" has "$meta" "^DateTimeOriginal: $(field DateTimeOriginal)$"
expect "metadata: flash" has "$meta" "^Flash: did not fire$"
ours=$(sed -n 's|^ApertureValue: f/\([0-9.]*\) (APEX [0-9.]*)$|\1|p' <<<"$meta")
theirs=$(exiftool -s3 -n -Aperture "$g2")
expect "metadata: the f-number from the APEX ApertureValue within 0.1 of exiftool's ($ours, $theirs)" \
  awk -v a="$ours" -v b="$theirs" 'BEGIN { d = a - b; exit !(a != "" && d <= 0.1 && d >= -0.1) }' 
expect "metadata: resolution unit in words" has "$meta" "^ResolutionUnit: inches$"
expect "metadata: the sample's shutter time, f-number and speed as marked" \
  bash -c 'grep -q "^ExposureTime: 1/125$" <<<"$1" && grep -q "^FNumber: 5.6$" <<<"$1" && grep -q "^ISO: 100$" <<<"$1"' _ "$meta"
expect "metadata: focal length, upright, automatic white balance" \
  bash -c 'grep -q "^FocalLength: 7.0 mm$" <<<"$1" && grep -q "^Orientation: normal$" <<<"$1" &&
           grep -q "^WhiteBalance: auto$" <<<"$1"' _ "$meta"
wine "$build/tools/crwgen/crwgen.exe" --model "PowerShot S30" --no-raw --shutter 0.0166 --aperture 2.8 --iso 200 \
  --focal 7.1 --rotation 90 --wb-mode 1 --out "$scratch/turned.crw" >/dev/null 2>&1
run metadata "$scratch/turned.crw"
expect "metadata of a shot turned upright: rotate 90 CW, 1/60, f/2.8, ISO 200, 7.1 mm, white balance set" \
  bash -c 'grep -q "^Orientation: rotate 90 CW$" <<<"$1" && grep -q "^ExposureTime: 1/60$" <<<"$1" &&
           grep -q "^FNumber: 2.8$" <<<"$1" && grep -q "^ISO: 200$" <<<"$1" &&
           grep -q "^FocalLength: 7.1 mm$" <<<"$1" && grep -q "^WhiteBalance: manual$" <<<"$1"' _ "$out"
run metadata "$g2" --numeric
expect "metadata --numeric keeps the raw form" has "$out" '^tag   271 type 2 count 6: "Canon"$'

cp "$exe" "$build/plugins/Korvid.vkx" "$scratch/"
(cd / && wine "$scratch/crwhost.exe" -v info) >"$scratch/out" 2>&1
expect "the plug-in beside crwhost.exe is found from any folder" \
  grep -q "plug-in: .*$(basename "$scratch")\\\\Korvid.vkx" "$scratch/out"
(cd / && wine "$exe" info) >"$scratch/out" 2>&1
expect "the build's plugins folder is found from any folder" grep -q "plug-in: DAD" "$scratch/out"

echo "$failures failed"
[ "$failures" = 0 ]
