#!/bin/sh
# Development speed, memory and fidelity: our raw road against dcraw -q 0, dcraw -q 3
# and LibRaw's dcraw_emu -q 3 on full-size generated EOS D30 and PowerShot G2 files.
#   bench/develop/run.sh BUILD_DIR [WORK_DIR] [RUNS]
# MODELS (environment, ";"-separated) names other cameras of the table, e.g.
#   MODELS="PowerShot A5;PowerShot A50;PowerShot Pro70;PowerShot G1;PowerShot Pro90 IS"
# for the four-colour sensors (dcraw and LibRaw develop those with VNG at -q 3).
# BUILD_DIR: a native build (e.g. -DCMAKE_BUILD_TYPE=RelWithDebInfo) with crwgen and
# develop_bench built. Prints a Markdown table; times are the best of RUNS runs.
set -eu
build=$(cd "$1" && pwd)
work=${2:-/tmp/korvid-develop-bench}
runs=${3:-5}
crwgen=$build/tools/crwgen/crwgen
bench=$build/bench/develop/develop_bench
mkdir -p "$work"
cd "$work"

# Same output conventions for every tool: camera white balance, no auto-brightening,
# the sRGB curve (dcraw's default is BT.709's).
# -j: photosites as they are (the A5's are not square; we keep the visible area's size).
DCRAW_OPTS="-w -W -g 2.4 12.92 -j"

# best_time COMMAND...: best wall time of $runs runs (whole process: start, reading,
# decoding, development, writing the PPM); then peak RSS of one more run, in MB.
best_time() {
  best=""
  i=0
  while [ $i -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b != "" && b < t) t = b; printf "%.3f", t }')
    i=$((i + 1))
  done
  /usr/bin/time -f "%M" -o time.txt "$@" >/dev/null 2>&1
  rss=$(awk '{ printf "%.1f", $1 / 1024 }' time.txt)
  echo "$best $rss"
}

echo "| camera | program | time s | vs dcraw -q 3 | peak RSS MB | PSNR overall | smooth | detail | patches | gradients (hue/grey) | edges | lines | text |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
IFS=';'
for model in ${MODELS:-EOS D30;PowerShot G2}; do
  unset IFS
  name=$(echo "$model" | tr -d ' ')
  "$crwgen" --model "Canon $model" --out "$name.crw"
  ref_time=""
  for program in dcraw-q3 ours dcraw-q0 dcraw_emu-q3; do
    out="$name.$program.ppm"
    case $program in
      ours) r=$(best_time "$bench" road "$name.crw" "$out") ;;
      dcraw-q0) r=$(best_time sh -c "dcraw -q 0 $DCRAW_OPTS -c '$name.crw' > '$out'") ;;
      dcraw-q3) r=$(best_time sh -c "dcraw -q 3 $DCRAW_OPTS -c '$name.crw' > '$out'") ;;
      dcraw_emu-q3) r=$(best_time dcraw_emu -q 3 $DCRAW_OPTS -Z "$out" "$name.crw") ;;
    esac
    t=${r% *}
    rss=${r#* }
    ref_time=${ref_time:-$t}
    ratio=$(awk -v a="$t" -v b="$ref_time" 'BEGIN { printf "%.2f", a / b }')
    # All four keep the camera's visible area, so the picture sits at the model's crop.
    q=$("$bench" compare "$out" "$model")
    q=$(echo "$q" | sed 's/hue gradient/hue_gradient/; s/grey ramp/grey_ramp/')
    v() { echo "$q" | tr ' ' '\n' | grep "^$1=" | cut -d= -f2; }
    echo "| $model | $program | $t | $ratio | $rss | $(v overall) | $(v smooth) | $(v detail) | $(v patch) | $(v hue_gradient)/$(v grey_ramp) | $(v edges) | $(v lines) | $(v text) |"
  done
  "$bench" develop "$name.crw" "$name.ours.ppm" "$runs" | sed "s/^/  $model, ours in-process: /" >&2
done
