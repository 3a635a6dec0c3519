#!/bin/sh
# Seeded damage in the raw data of six cameras' sample files (a flipped bit,
# a zeroed run, the raw record cut short; four of each per camera), developed
# through the plug-in DLL under Wine (crwhost decode --mode 2) and by dcraw.
# Counts the files each develops, the picture rows equal to its own
# development of the undamaged file (intact) or within a mean difference of
# 12 of 255 (near: a calm fill counts, garbage does not), and crashes or hangs.
#   bench/damage/run.sh [CROSS_BUILD] [NATIVE_BUILD] [WORK_DIR]
# CROSS_BUILD (default build) holds crwhost.exe, the plug-ins and the samples;
# NATIVE_BUILD (default build-native) damage_bench. SEED (environment,
# default 2112) draws the places; the same seed gives the same files.
set -eu
cd "$(dirname "$0")/../.."
cross=$(cd "${1:-build}" && pwd)
native=$(cd "${2:-build-native}" && pwd)
work=${3:-/tmp/korvid-damage-bench}
seed=${SEED:-2112}
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a sh "$0" "$cross" "$native" "$work"; fi
tool=$native/bench/damage/damage_bench
host=$cross/bin/crwhost.exe
rm -rf "$work"
mkdir -p "$work/files" "$work/out"
# A prefix of its own: crwhost stores the decoding mode in the registry.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
DCRAW_OPTS="-w -W -g 2.4 12.92 -j"

ours() { timeout 300 wine "$host" --plugin "$cross/plugins/Korvid.vkx" decode "$1" "$2" --mode 2 >/dev/null 2>&1; }
theirs() { timeout 300 dcraw -c $DCRAW_OPTS "$1" >"$2" 2>/dev/null; }

printf '| camera | files | Korvid developed | dcraw developed | Korvid rows intact | dcraw rows intact | Korvid rows near | dcraw rows near | rows | Korvid crashes/hangs | dcraw crashes/hangs |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|\n'
all="0 0 0 0 0 0 0 0 0 0"
n=0
for model in PowerShot_G2 EOS_D30 PowerShot_S30 PowerShot_G1 PowerShot_Pro90_IS PowerShot_A50; do
  n=$((n + 1))
  sample=$cross/samples/$model.crw
  ours "$sample" "$work/out/$model.bmp"
  theirs "$sample" "$work/out/$model.ppm"
  "$tool" seed "$sample" "$work/files" "$model" $((seed + n))
  files=0 od=0 td=0 oi=0 ti=0 on=0 tn=0 rows=0 oc=0 tc=0
  for f in "$work/files/$model"-*.crw; do
    files=$((files + 1))
    b=$(basename "$f" .crw)
    rc=0; ours "$f" "$work/out/$b.bmp" || rc=$?
    if [ $rc -eq 0 ] && [ -s "$work/out/$b.bmp" ]; then od=$((od + 1)); elif [ $rc -ne 1 ]; then oc=$((oc + 1)); fi
    rc=0; theirs "$f" "$work/out/$b.ppm" || rc=$?
    if [ $rc -eq 0 ] && [ -s "$work/out/$b.ppm" ]; then td=$((td + 1)); elif [ $rc -ge 124 ]; then tc=$((tc + 1)); fi
    set -- $("$tool" compare "$work/out/$model.bmp" "$work/out/$b.bmp")
    if [ "$1" = intact ]; then oi=$((oi + $2)); on=$((on + $4)); rows=$((rows + $6)); fi
    set -- $("$tool" compare "$work/out/$model.ppm" "$work/out/$b.ppm")
    if [ "$1" = intact ]; then ti=$((ti + $2)); tn=$((tn + $4)); fi
    rm -f "$work/out/$b.bmp" "$work/out/$b.ppm"
  done
  # Rows of every file, developed or not, for the share.
  set -- $("$tool" compare "$work/out/$model.bmp" "$work/out/$model.bmp")
  rows=$(( $6 * files ))
  printf '| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n' "$(echo $model | tr _ ' ')" \
    $files $od $td $oi $ti $on $tn $rows $oc $tc
  set -- $all
  all="$(($1 + files)) $(($2 + od)) $(($3 + td)) $(($4 + oi)) $(($5 + ti)) $(($6 + on)) $(($7 + tn)) $(($8 + rows)) $(($9 + oc)) $((${10} + tc))"
done
set -- $all
printf '| all | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n' "$@"
