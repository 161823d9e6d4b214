#!/usr/bin/env bash
# Fails when an object of the library in the build tree $1 calls the C
# library for a rounding or a fused multiply-add: on a target without the
# instruction such a call in an inner loop costs a function call per digit,
# and the kernels have an exact form of each without it.
set -euo pipefail
tree=${1:?usage: check-math-calls.sh BUILD_TREE}
found=0
while IFS= read -r obj; do
  calls=$(nm --undefined-only "$obj" | awk '{print $2}' |
          grep -xE 'fma|fmaf|floor|floorf|ceil|nearbyint|rint|lrint|llrint|round|trunc' | tr '\n' ' ' || true)
  if [ -n "$calls" ]; then
    echo "$obj calls the C library for: $calls" >&2
    found=1
  fi
done < <(find "$tree/multiprec" -name '*.o')
[ "$found" -eq 0 ] && echo "check-math-calls: no rounding or fma library call in $tree/multiprec"
exit "$found"
