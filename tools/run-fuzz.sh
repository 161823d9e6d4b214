#!/usr/bin/env bash
# Runs each fuzz target for the given seconds, on a working corpus in the
# build tree seeded from fuzz/corpus/<target>.  Fails at the first target
# that finds a crash, a sanitizer report or a hang; the input that found it
# is left in <build>/findings.
#   tools/run-fuzz.sh <fuzz build dir> <seconds> <target>...
set -u
build=$1
seconds=$2
shift 2
cd "$(dirname "$0")/.."
mkdir -p "$build/findings"
status=0
for target in "$@"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/findings/$target.log"
  printf '%-18s %4s s ... ' "$target" "$seconds"
  if UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$target-" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "no finding (${runs:-?} inputs, $(ls "$work" | wc -l) in the corpus)"
  else
    echo "FINDING"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
