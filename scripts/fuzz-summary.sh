#!/usr/bin/env bash
# Totals per harness from the runs scripts/fuzz.sh recorded:
#   scripts/fuzz-summary.sh [fuzz build folder]   (default build-fuzz)
set -euo pipefail
build=${1:-build-fuzz}
runs="$build/fuzz-runs.tsv"
[ -f "$runs" ] || { echo "no runs recorded in $runs"; exit 1; }
printf '| harness | runs | fuzz time | executions | crashes |\n|---|---|---|---|---|\n'
awk -F'\t' '
  { n[$2]++; t[$2] += $3; e[$2] += $4; c[$2] += $5 }
  END {
    for (h in n) printf "| %s | %d | %.2f h | %d | %d |\n", h, n[h], t[h] / 3600, e[h], c[h]
  }' "$runs" | sort
