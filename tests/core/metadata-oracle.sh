#!/usr/bin/env bash
# Writes samples of every camera model with crwgen, lets exiftool read them,
# then runs the metadata test that compares the plug-in's entries with
# exiftool's reading. Usage: metadata-oracle.sh CRWGEN.exe CRWIMAGE_TESTS.exe
# Exit 77 (skipped) without exiftool.
set -euo pipefail
crwgen=$1
tests=$2
command -v exiftool >/dev/null || { echo "exiftool missing"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvid-metadata-oracle.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Each set: one small sample per model (no raw data), with its own shot.
gen() {
  local set=$1; shift
  mkdir -p "$dir/$set"
  wine "$crwgen" --all "$dir/$set" --no-raw --jpeg-divisor 16 "$@" >/dev/null
}
gen plain
gen bright --shutter 0.0166 --aperture 2.8 --iso 100 --auto-iso 141 --focal 12.5 --rotation 90 --wb-mode 3
gen long --shutter 0.8 --aperture 8 --iso 400 --rotation 270 --wb-mode 1
gen slow --shutter 2.5 --aperture 3.5 --iso 50 --rotation 180
# Records cut short: the shot record after the base speed, the image
# information before the rotation, an empty focal-length record; then a shot
# record of two words and camera settings without speed and focal units.
gen cut --iso 200 --rotation 90 --cut 0x102a:10 --cut 0x1810:12 --cut 0x5029:2
gen stripped --iso 200 --auto-iso 200 --cut 0x102a:4 --cut 0x102d:20

(cd "$dir" && exiftool -j -n -r -ext crw -ExposureTime -FNumber -ISO -FocalLength -Rotation -WhiteBalance . \
  > exiftool.json)
KORVID_METADATA_ORACLE=$(winepath -w "$dir") wine "$tests" --gtest_color=no --gtest_filter='MetadataOracle.*'
