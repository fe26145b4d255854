#!/usr/bin/env bash
# Runs every benchmark of a build tree.  Usage: bench/run.sh BUILD_DIR
# Drivers named bench/*.sh (other than this one) run first; they make their own
# large inputs under bench-out/ and compare against the system's own tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
for driver in "$root"/bench/*.sh; do
  [ "$(basename "$driver")" = run.sh ] && continue
  echo "== $(basename "$driver")"
  bash "$driver" "$build"
done
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
