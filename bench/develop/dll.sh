#!/bin/sh
# Full-size development through the real plug-in under Wine, side by side with
# dcraw -q 3 on the same generated file, interleaved so that both see the same load.
#   bench/develop/dll.sh WIN_BUILD NATIVE_BUILD [WORK_DIR] [RUNS]
# WIN_BUILD: the cross build (plugins/Korvid.vkx, bench/develop/korvid_develop_bench.exe);
# NATIVE_BUILD: a native build with crwgen and develop_bench (for the files and PSNR).
# MODELS (environment, ";"-separated) picks cameras; default: all nine of the table.
# Ours: the PageDecode call as the viewer makes it, timed inside the process; dcraw:
# its whole run writing the PPM. Best of RUNS each. Memory: the peak rise of the
# process's resident memory during the decode (the DIB handed back included),
# over the DIB's size; the largest of the runs.
set -eu
win=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
work=${3:-/tmp/korvid-dll-bench}
runs=${4:-3}
mkdir -p "$work"
cd "$work"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEPREFIX=${WINEPREFIX:-$win/wineprefix}
host=$win/bench/develop/korvid_develop_bench.exe
dll=$(winepath -w "$win/plugins/Korvid.vkx")
DCRAW_OPTS="-w -W -g 2.4 12.92 -j"
wineserver -p 2>/dev/null || true  # one server for the whole run: no start-up in the loop
mkdir -p sync
syncw=$(winepath -w "$PWD/sync")

# measure_peak: while the bench waits in sync/, the rise of the Wine process's
# resident set during the decode, in bytes. Wine's own counters note the peak
# only when asked, so the kernel's high-water mark, reset just before, is used.
until_file() { n=0; while [ ! -e "$1" ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n + 1)); done; }
measure_peak() {
  until_file sync/ready
  # Ours by its sync folder: other runs of the bench may be going on.
  pid=$(for p in $(pgrep -f korvid_develop_bench.exe); do
    tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null | grep -qF "$syncw" && echo "$p"
  done | tail -n 1)
  [ -n "$pid" ] || { touch sync/go sync/exit; return 1; }
  echo 5 > "/proc/$pid/clear_refs"
  before=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  touch sync/go
  until_file sync/done
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  touch sync/exit
  echo $(( (peak - before) * 1024 ))
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| camera | ours s | dcraw -q 3 s | ratio | PSNR ours | PSNR dcraw | peak memory / DIB |"
echo "|---|---|---|---|---|---|---|"
IFS=';'
for model in ${MODELS:-EOS D30;PowerShot S30;PowerShot S40;PowerShot G2;PowerShot A5;PowerShot A50;PowerShot Pro70;PowerShot G1;PowerShot Pro90 IS}; do
  unset IFS
  name=$(echo "$model" | tr -d ' ')
  "$native/tools/crwgen/crwgen" --model "Canon $model" --out "$name.crw" >/dev/null
  ours="" theirs="" memory=""
  i=0
  while [ $i -lt "$runs" ]; do
    rm -rf sync && mkdir sync
    wine "$host" "$dll" "$(winepath -w "$name.crw")" "$(winepath -w "$name.ours.ppm")" "$(winepath -w sync)" \
      > ours.txt &
    m=$(measure_peak) || true
    wait $!
    line=$(tr -d '\r' < ours.txt)
    t=$(echo "$line" | sed 's/.*seconds=\([^ ]*\).*/\1/')
    m=$(echo "$line" | awk -v rise="$m" '{ split($2, d, "="); printf "%.2f", rise / d[2] }')
    ours=$(awk -v a="$t" -v b="$ours" 'BEGIN { if (b != "" && b < a) a = b; print a }')
    memory=$(awk -v a="$m" -v b="$memory" 'BEGIN { if (b != "" && b > a) a = b; print a }')
    start=$(date +%s.%N)
    sh -c "dcraw -q 3 $DCRAW_OPTS -c '$name.crw' > '$name.dcraw.ppm'"
    end=$(date +%s.%N)
    theirs=$(awk -v s="$start" -v e="$end" -v b="$theirs" 'BEGIN { t = e - s; if (b != "" && b < t) t = b; printf "%.3f", t }')
    i=$((i + 1))
  done
  psnr() { "$native/bench/develop/develop_bench" compare "$1" "$model" | tr ' ' '\n' | grep '^overall=' | cut -d= -f2; }
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  printf '| %s | %.3f | %s | %s | %s | %s | %s |\n' "$model" "$ours" "$theirs" "$ratio" \
    "$(psnr "$name.ours.ppm")" "$(psnr "$name.dcraw.ppm")" "$memory"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
