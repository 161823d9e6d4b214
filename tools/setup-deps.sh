#!/usr/bin/env bash
# Installs what the build and the tests need, where apt-get can; otherwise
# names the packages in one line and fails.  The tools of the aarch64 part
# of the portable leg (the cross compiler, qemu-user to run its programs)
# are installed where apt-get can, and their absence fails nothing: that
# part is skipped with a line saying so.
set -u
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
{ [ -f /usr/include/gmp.h ] || ls /usr/include/*/gmp.h >/dev/null 2>&1; } || missing+=(libgmp-dev)
# The tests of Trevalux's picture: an XML parser, a renderer, a PNG reader.
[ -f /usr/include/libxml2/libxml/parser.h ] || missing+=(libxml2-dev)
command -v rsvg-convert >/dev/null 2>&1 || missing+=(librsvg2-bin)
[ -f /usr/include/png.h ] || missing+=(libpng-dev)
# The ThreadSanitizer build of the threads' tests: GCC's runtime.
[ "$(g++ -print-file-name=libtsan.so 2>/dev/null)" != libtsan.so ] || missing+=(libtsan2)
# The scan across machines (TrevaluxMPI) and its test under mpirun.
command -v mpirun >/dev/null 2>&1 || missing+=(openmpi-bin)
compgen -G '/usr/lib/*/openmpi/include/mpi.h' >/dev/null || missing+=(libopenmpi-dev)
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
if ! command -v clang++ >/dev/null 2>&1; then
  missing+=(clang libclang-rt-dev)
else
  rt=$(clang++ -print-resource-dir 2>/dev/null)
  ls "$rt"/lib/*/libclang_rt.fuzzer*.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
fi
optional=()
case "$(uname -m)" in
  aarch64 | arm64) ;;
  *)
    command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || optional+=(g++-aarch64-linux-gnu)
    command -v qemu-aarch64 >/dev/null 2>&1 || optional+=(qemu-user) ;;
esac
[ ${#missing[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && sudo="sudo -n"
can_install=0
command -v apt-get >/dev/null 2>&1 && { [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ]; } && can_install=1
export DEBIAN_FRONTEND=noninteractive
updated=0
install() {
  [ $updated -eq 1 ] || $sudo apt-get update -qq || return 1
  updated=1
  $sudo apt-get install -y -qq "$@" >/dev/null
}
if [ ${#optional[@]} -gt 0 ]; then
  [ $can_install -eq 1 ] && echo "Installing (optional) ${optional[*]}"
  if [ $can_install -eq 0 ] || ! install "${optional[@]}"; then
    echo "Optional packages not installed (the aarch64 builds are skipped): ${optional[*]}" >&2
  fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ $can_install -eq 1 ]; then
  echo "Installing ${missing[*]}"
  install "${missing[@]}" && exit 0
fi
echo "Missing packages; please install: ${missing[*]}" >&2
exit 1
