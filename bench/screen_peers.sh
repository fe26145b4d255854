#!/usr/bin/env bash
# Screen speed of the three screen types beside RDKit's pattern fingerprint,
# in one run over the same ZINC records (one thread each, one after the
# other). RDKit (python3-rdkit) is only a peer: without it its line says so.
# Usage: bench/screen_peers.sh [BUILD_DIR] [--limit N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
shift || true
if [ ! -x "$build/bench/kx_screen_bench" ]; then
  echo "screen_peers: $build/bench/kx_screen_bench not built; skipped"
  exit 0
fi
for type in 1 2 3; do
  "$build/bench/kx_screen_bench" "$type" --speed-only "$@"
done
/usr/bin/python3 "$root/bench/screen_peer_rdkit.py" "$@"
