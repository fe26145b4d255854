#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in an optimised
# g++ build, once in a clang build under AddressSanitizer and
# UndefinedBehaviorSanitizer that also holds the libFuzzer programs, and then
# every fuzz target for a bounded time (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== build (optimised, g++)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_WERROR=ON -DKX_DEBUG_INFO=none \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
echo "== tests (optimised)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== build (ASan+UBSan and fuzz targets, clang)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_FUZZ=ON -DKX_BENCH=OFF -DKX_WERROR=ON \
  -DKX_DEBUG_INFO=lines -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
echo "== tests (ASan+UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

echo "== fuzz (ASan+UBSan)"
bash scripts/fuzz.sh build-asan
echo "== all tests passed"
