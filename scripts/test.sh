#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in an optimised
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== build (optimised)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_WERROR=ON
echo "== tests (optimised)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== build (ASan+UBSan)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=OFF -DKX_WERROR=ON
echo "== tests (ASan+UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
echo "== all tests passed"
