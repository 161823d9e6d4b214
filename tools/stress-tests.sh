#!/usr/bin/env bash
# Runs the test suite of a build tree again and again on two cores, the way
# a small CI machine runs it, to bring out tests that depend on timing.
#   tools/stress-tests.sh <build dir> <runs> [ctest arguments...]
# STRESS_JOBS (default 2) sets ctest's parallel jobs, STRESS_BUSY (default
# 0) the number of busy loops kept running on the same two cores, and
# STRESS_CORES (default 0,1) the cores.  Everything runs at nice 10.  The
# output of every failed run is kept in <build dir>/stress/<process id>, so
# that several stress runs can share a build tree; the summary line of each
# run is printed.  Fails when any run failed.
set -u
build=$1
runs=$2
shift 2
jobs=${STRESS_JOBS:-2}
busy=${STRESS_BUSY:-0}
cores=${STRESS_CORES:-0,1}
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$cores")
logs="$build/stress/$$"
mkdir -p "$logs"
loops=()
stop_loops() { [ ${#loops[@]} -gt 0 ] && kill "${loops[@]}" 2>/dev/null; }
trap stop_loops EXIT
trap 'exit 1' INT TERM HUP
for ((k = 0; k < busy; k++)); do
  nice -n 10 "${pin[@]}" sh -c 'while :; do :; done' &
  loops+=($!)
done
failed=0
for ((i = 1; i <= runs; i++)); do
  out="$logs/run-$i.txt"
  start=$(date +%s)
  nice -n 10 "${pin[@]}" ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" >"$out" 2>&1
  rc=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$out")
  echo "run $i: status $rc, $(($(date +%s) - start)) s, $summary"
  if [ $rc -ne 0 ]; then
    failed=$((failed + 1))
    grep -E '\((Failed|Timeout|Subprocess aborted|SEGFAULT)\)' "$out" | sed 's/^/    /'
  else
    rm -f "$out"
  fi
done
echo "$failed of $runs runs failed"
[ $failed -eq 0 ] && rmdir "$logs" 2>/dev/null
[ $failed -eq 0 ]
