#!/bin/sh
# Browsing speed: Korvid.vkx walking the sample folder under Wine (open,
# stage, decode at 400 x 300 in mode 3, close, in one process), beside
# libjpeg-turbo's tjbench decoding each file's embedded JPEG (cut out by
# exiftool) natively. Prints a Markdown table; the ratio is Korvid's median
# time per file over tjbench's decode time of its JPEG.
#   bench/browse/run.sh [BUILD_DIR] [PASSES]
# BUILD_DIR: the cross build (default build) with browse_bench and the samples.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
passes=${2:-21}
work=$(mktemp -d /tmp/korvid-browse-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target browse_bench -j8 >/dev/null

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine "$build/bench/browse/browse_bench.exe" "$build/plugins/Korvid.vkx" "$build/samples" "$passes" \
  | tr -d '\r' > "$work/korvid.txt"

# tjbench's decode of each embedded JPEG: milliseconds per frame, into the
# same bottom-up BGR layout the plug-in delivers.
: > "$work/turbo.txt"
for crw in "$build"/samples/*.crw; do
  name=$(basename "$crw")
  exiftool -b -JpgFromRaw "$crw" > "$work/preview.jpg"
  fps=$(cd "$work" && tjbench preview.jpg -bottomup -nowrite -benchtime 1 -warmup 0.5 \
        | awk '/Frame rate/ { print $(NF-1); exit }')
  echo "$name $fps" >> "$work/turbo.txt"
done

awk -v passes="$((passes - 1))" '
  FNR == NR { fps[$1] = $2; next }
  /^#/ { next }
  {
    t = $7; turbo = 1000 / fps[$1]; ratio = t / turbo
    printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f |\n",
      $1, $2, $3, $4, $5, $6, t, turbo, ratio
    n++; sum += t; tsum += turbo; rsum += ratio; if (ratio > worst) worst = ratio
  }
  BEGIN {
    print "| file | bitmap | open | stage | decode | close | Korvid ms | tjbench ms | ratio |"
    print "|---|---|---|---|---|---|---|---|---|"
  }
  END {
    printf "| mean of %d files | | | | | | %.2f | %.2f | %.1f (worst %.1f) |\n", n, sum / n, tsum / n, rsum / n, worst
    printf "\nKorvid: median of %d passes through the exports under Wine (a first pass warms up);\n", passes
    print "tjbench: libjpeg-turbo decoding the embedded JPEG, native, best of 1 s."
  }' "$work/turbo.txt" "$work/korvid.txt"
