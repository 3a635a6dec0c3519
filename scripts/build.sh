#!/usr/bin/env bash
# Builds the plug-in folder (build/plugins), the host and the samples with the
# cross compiler. Pass --native to also build the portable code natively with
# sanitizers (build-native/). Warnings are errors, as in CI; KORVID_WERROR=OFF
# in the environment builds through them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
jobs=$(nproc)
werror=${KORVID_WERROR:-ON}
# The toolchain file counts only on the first run; later runs would warn that it went unused.
cmake --no-warn-unused-cli -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKORVID_WERROR="$werror" >/dev/null
cmake --build build -j"$jobs"
if [ "${1:-}" = "--native" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVID_SANITIZE=ON \
    -DKORVID_WERROR="$werror" >/dev/null
  cmake --build build-native -j"$jobs"
fi
