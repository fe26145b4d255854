#!/usr/bin/env bash
# bench/route_read.cpp built against the library of each build given
# and run on FILE, one build after another, so that they are timed in one
# sitting. A build is a source tree with its optimised build in build/.
# Usage: bench/route_read.sh FILE REPEAT TREE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
file=$1 repeat=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for tree in "$@"; do
  tree=$(cd "$tree" && pwd)
  g++ -std=c++20 -O2 -DNDEBUG -I"$tree/src" "$here/route_read.cpp" -o "$out/read" \
      -L"$tree/build" -Wl,-rpath,"$tree/build" -lkxtoolkit
  printf '%s: ' "$tree"
  "$out/read" "$file" "$repeat" 2>/dev/null
done
