#!/usr/bin/env bash
# The aarch64 part of the portable leg of make test: the library (mpkernels,
# mpnumbers, multiprec) and the programs (Trevalux, Spekto1; Ombrelix and
# Ombrevak show the x87 80-bit extended real and are built for x86 only)
# cross-compiled with Debian's g++-aarch64-linux-gnu, a failure to compile
# failing the run.  Where qemu-user is there too, the default run of
# Trevalux (x(0) = 48443, terms up to about a million digits: every product
# method and the roots) and the Spekto1 convolutions run under it, and their
# output must equal that of this machine's build.  Each part is skipped,
# with a line saying so, where its tool is missing; on an aarch64 machine
# the whole is skipped (the other legs build for it already).
#   tools/cross-aarch64.sh <cross build dir> <jobs> <this machine's build dir>
set -euo pipefail
build=$1
jobs=$2
native=$3
cd "$(dirname "$0")/.."

case "$(uname -m)" in
  aarch64 | arm64)
    echo "aarch64: skipped, this machine is aarch64 and the other legs build for it"
    exit 0 ;;
esac
if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1; then
  echo "aarch64: skipped, no cross compiler (install g++-aarch64-linux-gnu)"
  exit 0
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=tools/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTREVALUX_NATIVE=OFF -DTREVALUX_TESTS=OFF -DTREVALUX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
echo "aarch64: the library and the programs compile"

if ! command -v qemu-aarch64 >/dev/null 2>&1; then
  echo "aarch64: runs skipped, no qemu-aarch64 (install qemu-user)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/arm" "$work/here"
arm() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
here_bin=$(realpath "$native")
arm_bin=$(realpath "$build")
(cd "$work/here" && "$here_bin/juggler/Trevalux" 48443 >/dev/null </dev/null)
(cd "$work/arm" && arm "$arm_bin/juggler/Trevalux" 48443 >/dev/null </dev/null)
cmp "$work/here/Trevalux.Out" "$work/arm/Trevalux.Out"
(cd "$work/here" && "$here_bin/convtest/Spekto1" >console </dev/null)
(cd "$work/arm" && arm "$arm_bin/convtest/Spekto1" >console </dev/null)
cmp "$work/here/console" "$work/arm/console"
cmp "$work/here/Spekto1.Out" "$work/arm/Spekto1.Out"
echo "aarch64: Trevalux 48443 and Spekto1 under qemu give this machine's output"
