#!/usr/bin/env bash
# The disk faults of the fault tests on real file systems: a tmpfs of 64 KB
# that the staged write overfills, and a read-only tmpfs as the temporary
# folder. Needs root (mount); exits 77 (skipped) where mounting is refused.
#   run-disk-faults.sh <reliability_fault_tests.exe>
set -uo pipefail
exe=${1:?usage: run-disk-faults.sh <reliability_fault_tests.exe>}
base=$(mktemp -d /tmp/korvid-disk-faults.XXXXXX)
full="$base/full" ro="$base/readonly"
mkdir -p "$full" "$ro"
cleanup() {
  umount "$full" 2>/dev/null
  umount "$ro" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null ||
   ! mount -t tmpfs -o ro,size=16k tmpfs "$ro" 2>/dev/null; then
  echo "cannot mount small file systems here (not root?): disk faults skipped"
  exit 77
fi
windows() { echo "Z:${1//\//\\}"; }
export KORVID_TEST_FULL_TMP KORVID_TEST_READONLY_TMP
KORVID_TEST_FULL_TMP=$(windows "$full")
KORVID_TEST_READONLY_TMP=$(windows "$ro")
wine "$exe" --gtest_color=no --gtest_filter='Faults.DiskFills*:Faults.TemporaryFolder*'
