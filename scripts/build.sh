#!/usr/bin/env bash
# Configures and builds one tree.  Usage: scripts/build.sh DIR [cmake options...]
# A tree configured earlier with another compiler than the one asked for is
# configured afresh (CMake cannot switch the compiler of a tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cache="$root/$dir/CMakeCache.txt"
for opt in "$@"; do
  case "$opt" in
    -DCMAKE_CXX_COMPILER=*)
      want=$(command -v "${opt#-DCMAKE_CXX_COMPILER=}" || true)
      if [ -f "$cache" ] && [ -n "$want" ]; then
        have=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
        if [ -n "$have" ] && [ "$(readlink -f "$have")" != "$(readlink -f "$want")" ]; then
          rm -rf "$cache" "$root/$dir/CMakeFiles"
        fi
      fi
      ;;
  esac
done
cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)"
