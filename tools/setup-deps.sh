#!/usr/bin/env bash
# Installs what the build and the tests need, where apt-get can; otherwise
# names the packages in one line and fails.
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
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
if ! command -v clang++ >/dev/null 2>&1; then
  missing+=(clang libclang-rt-dev)
else
  rt=$(clang++ -print-resource-dir 2>/dev/null)
  ls "$rt"/lib/*/libclang_rt.fuzzer*.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && sudo="sudo -n"
if command -v apt-get >/dev/null 2>&1 && { [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ]; }; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}" >/dev/null && exit 0
fi
echo "Missing packages; please install: ${missing[*]}" >&2
exit 1
