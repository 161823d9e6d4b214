#!/usr/bin/env bash
# Runs bench/bm_portable in each build tree given and prints one table: a
# row per kernel family, a column per tree, each cell the library's time
# over GMP's in the same run ("differs" where the results did not agree).
# The benchmarks' own output is kept in <tree>/bench/bm_portable.txt.
#   tools/bench-portable.sh <label>=<build dir>...
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
labels=()
for arg in "$@"; do
  label=${arg%%=*}
  dir=${arg#*=}
  echo "== bm_portable in $dir ($label)"
  "$dir/bench/bm_portable" >"$dir/bench/bm_portable.txt" 2>&1 || {
    cat "$dir/bench/bm_portable.txt"; exit 1; }
  # The lines "ratio name..." between the summary's markers.
  sed -n '/^== ratios/,/^== end/{/^==/d;p}' "$dir/bench/bm_portable.txt" >"$work/${#labels[@]}"
  labels+=("$label")
done
echo
awk -v labels="${labels[*]}" '
  BEGIN { n = split(labels, label, " ") }
  FNR == 1 { col++ }
  {
    ratio = $1; $1 = ""; name = substr($0, 2)
    if (!(name in seen)) { seen[name] = 1; order[++rows] = name }
    cell[name, col] = ratio
  }
  END {
    printf "%-20s", "library / GMP"
    for (c = 1; c <= n; c++) printf " %9s", label[c]
    printf "\n"
    for (r = 1; r <= rows; r++) {
      printf "%-20s", order[r]
      for (c = 1; c <= n; c++) printf " %9s", ((order[r], c) in cell) ? cell[order[r], c] : "-"
      printf "\n"
    }
  }' "$work"/*
