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
# Each phase ends with its wall and CPU time, for the build-time budget.
TIMEFORMAT='-- %R s wall, %U s user, %S s sys'

echo "== build (optimised, g++)"
# KX_BENCH=OFF (as .ci/run sets it) leaves the benchmark programs out: they
# run no test and cost a tenth of the build.
time bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_WERROR=ON -DKX_DEBUG_INFO=none \
  -DKX_BENCH="${KX_BENCH:-ON}" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
echo "== tests (optimised)"
time ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== build (ASan+UBSan and fuzz targets, clang)"
time bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_FUZZ=ON -DKX_BENCH=OFF -DKX_WERROR=ON \
  -DKX_DEBUG_INFO=lines -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
echo "== tests (ASan+UBSan)"
time ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

echo "== fuzz (ASan+UBSan)"
time bash scripts/fuzz.sh build-asan
echo "== all tests passed"
