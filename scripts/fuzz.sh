#!/usr/bin/env bash
# Fuzzes every harness for a given time, several at once:
#   scripts/fuzz.sh 60            60 s per harness
#   scripts/fuzz.sh --smoke       a few seconds per harness (CI)
#   scripts/fuzz.sh 1800 raw_packed10 preview_extract   only these
#   FUZZ_WIDTH=32 scripts/fuzz.sh 600   the harnesses built as i386 code
# Options (environment): FUZZ_WIDTH (64 or 32, default 64), FUZZ_BUILD (build
# folder, default build-fuzz or build-fuzz32), FUZZ_JOBS (harnesses at once,
# default 8), FUZZ_NICE (niceness, default 0), FUZZ_SEEDS (a folder of
# <target>/ corpora to seed from as well, e.g. another width's work folder),
# KORVID_WERROR (ON or OFF, default ON: warnings are errors, as in CI).
# Seeds: the generated corpus, the samples (build/samples) for the harnesses
# that take a whole CRW file, and the kept regression inputs.
# The working corpus stays in $FUZZ_BUILD/work/<target> and grows from run to
# run; crashes land in $FUZZ_BUILD/crashes/<target>/; each run appends a line
# per harness to $FUZZ_BUILD/fuzz-runs.tsv. Exit status 1 when a harness
# found a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz.sh <seconds>|--smoke [target ...]}
shift
if [ "$seconds" = "--smoke" ]; then seconds=8; fi
width=${FUZZ_WIDTH:-64}
case $width in
  64) build=${FUZZ_BUILD:-build-fuzz}; arch=() ;;
  32) build=${FUZZ_BUILD:-build-fuzz32}
      # Named as a cross build, so that the sources see an i686 target.
      arch=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=i686
            -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32
            -DCMAKE_SHARED_LINKER_FLAGS=-m32) ;;
  *) echo "fuzz.sh: FUZZ_WIDTH is 64 or 32" >&2; exit 2 ;;
esac
jobs=${FUZZ_JOBS:-8}
niceness=${FUZZ_NICE:-0}
samples=${FUZZ_SAMPLES:-build/samples}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${arch[@]}" -DKORVID_SANITIZE=ON -DKORVID_FUZZ=ON -DKORVID_WERROR="${KORVID_WERROR:-ON}" >/dev/null
cmake --build "$build" --target korvid_fuzzers -j"$(nproc)" >/dev/null
bash scripts/make-fuzz-corpus.sh "$build" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then mapfile -t targets < "$build/fuzzers.txt"; fi

run_one() {
  local name=$1 exe="$build/fuzz/fuzz_$1"
  local work="$build/work/$name" crashes="$build/crashes/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$crashes" "$build/logs"
  local dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  case $name in preview_extract|ciff_*|open_*) dict=(-dict=fuzz/ciff.dict) ;; esac
  local seeds=("$build/corpus/$name")
  case $name in preview_extract|ciff_properties|sdk_open)
    [ -d "$samples" ] && seeds+=("$samples") ;;
  esac
  local kept
  # Not the open faults' inputs: they would stop the run.
  for kept in tests/reliability/regressions/"$name" ${FUZZ_SEEDS:+"$FUZZ_SEEDS/$name"}; do
    [ -d "$kept" ] && seeds+=("$kept")
  done
  local start=$SECONDS
  nice -n "$niceness" "$exe" "$work" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1 || true
  local elapsed=$((SECONDS - start))
  local runs found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  found=$(grep -c -E '^(==[0-9]+==ERROR|SUMMARY: |.*check failed)' "$log" || true)
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$name" "$elapsed" "${runs:-0}" "$found" "$width" \
    >> "$build/fuzz-runs.tsv"
  printf '%-24s %6ss %12s execs  %s\n' "$name" "$elapsed" "${runs:-0}" \
    "$([ "$found" = 0 ] && echo ok || echo "CRASH: see $log")"
}

status=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait
for t in "${targets[@]}"; do
  if grep -q -E '^(==[0-9]+==ERROR|SUMMARY: )|check failed' "$build/logs/$t.log"; then status=1; fi
done
exit $status
