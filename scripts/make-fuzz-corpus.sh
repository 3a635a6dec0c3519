#!/usr/bin/env bash
# Seed corpora for the fuzz targets, generated (never committed):
#   scripts/make-fuzz-corpus.sh <fuzz build folder>  ->  <folder>/corpus/<target>/
# Small hand-built inputs come from fuzz_seed_writer; real CRW files from the
# fixture generator (crwgen) when the build has it.
set -euo pipefail
build=${1:?usage: make-fuzz-corpus.sh <fuzz build folder>}
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/fuzz/fuzz_seed_writer" "$corpus"

for d in "$corpus"/*/; do
  echo "corpus $(basename "$d"): $(find "$d" -type f | wc -l) files"
done
