#!/bin/sh
# Browsing speed: Korvid.vkx walking the sample folder under Wine (open,
# stage, decode at 400 x 300 in mode 3, close, in one process), beside
# libjpeg-turbo's tjbench decoding each file's embedded JPEG (cut out by
# exiftool) natively, and beside the file-system calls that staging and
# close must make for that file (browse_floor, plain Win32 under the same
# Wine) and the standard decoder plug-in alone on the JPEG (browse_std_bench). Prints a Markdown table; the ratios are over tjbench's decode time
# of the file's JPEG.
#   bench/browse/run.sh [BUILD_DIR] [PASSES]
# BUILD_DIR: the cross build (default build) with browse_bench and the samples.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
passes=${2:-21}
work=$(mktemp -d /tmp/korvid-browse-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target browse_bench browse_floor browse_std_bench -j8 >/dev/null

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine "$build/bench/browse/browse_bench.exe" "$build/plugins/Korvid.vkx" "$build/samples" "$passes" \
  | tr -d '\r' > "$work/korvid.txt"
mkdir "$work/jpeg"
for crw in "$build"/samples/*.crw; do
  exiftool -b -JpgFromRaw "$crw" > "$work/jpeg/$(basename "$crw" .crw).jpg"
done
wine "$build/bench/browse/browse_floor.exe" "$build/samples" "$work/jpeg" "$passes" \
  | tr -d '\r' > "$work/floor.txt"
wine "$build/bench/browse/browse_std_bench.exe" "$build/plugins/IDE_VelkorStd.vkx" "$work/jpeg" \
  "$passes" | tr -d '\r' > "$work/std.txt"

# tjbench's decode of each embedded JPEG: milliseconds per frame, into the
# same bottom-up BGR layout the plug-in delivers.
: > "$work/turbo.txt"
for crw in "$build"/samples/*.crw; do
  name=$(basename "$crw")
  cp "$work/jpeg/$(basename "$crw" .crw).jpg" "$work/preview.jpg"
  fps=$(cd "$work" && tjbench preview.jpg -bottomup -nowrite -benchtime 1 -warmup 0.5 \
        | awk '/Frame rate/ { print $(NF-1); exit }')
  echo "$name $fps" >> "$work/turbo.txt"
done

awk -v passes="$((passes - 1))" '
  FILENAME ~ /turbo/ { fps[$1] = $2; next }
  FILENAME ~ /floor/ { if ($1 !~ /^#/) floor[$1] = $2; next }
  FILENAME ~ /std/ { if ($1 !~ /^#/) std[$1] = $2; next }
  /^#/ { next }
  {
    t = $7; turbo = 1000 / fps[$1]; ratio = t / turbo; f = floor[$1]; d = std[$1]
    printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.2f | %.1f | %.2f | %.1f |\n",
      $1, $2, $3, $4, $5, $6, t, turbo, ratio, f, f / turbo, d, d / turbo
    n++; sum += t; tsum += turbo; fsum += f; dsum += d; rsum += ratio; frsum += f / turbo; drsum += d / turbo
    if (ratio > worst) worst = ratio
  }
  BEGIN {
    print "| file | bitmap | open | stage | decode | close | Korvid ms | tjbench ms | ratio | file floor ms | floor ratio | std decoder ms | std ratio |"
    print "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  }
  END {
    printf "| mean of %d files | | | | | | %.2f | %.2f | %.1f (worst %.1f) | %.2f | %.1f | %.2f | %.1f |\n", n, sum / n, tsum / n, rsum / n, worst, fsum / n, frsum / n, dsum / n, drsum / n
    printf "\nMean time per file over tjbench'"'"'s mean: Korvid %.1f, the file floor alone %.1f, the standard decoder alone %.1f.\n", sum / tsum, fsum / tsum, dsum / tsum
    printf "Korvid: median of %d passes through the exports under Wine (a first pass warms up);\n", passes
    print "tjbench: libjpeg-turbo decoding the embedded JPEG, native, best of 1 s;"
    print "file floor: browse_floor, the copy of the bytes and the calls staging and close"
    print "must make for the file (two folders made, the staged and preview files written"
    print "new, both deleted, the folder removed), plain Win32 under the same Wine;"
    print "std decoder: IDE_VelkorStd.vkx alone decoding the JPEG at its own size through"
    print "its exports under Wine (open, information, decode, close)."
  }' "$work/turbo.txt" "$work/floor.txt" "$work/std.txt" "$work/korvid.txt"
