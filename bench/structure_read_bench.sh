#!/usr/bin/env bash
# Structure reading through quorvel.kxio against RDKit's MolFromPDBFile and
# gemmi's read_structure: the PDB and mmCIF files of ../shared/testdata and a
# structure of about 100,000 atoms with its 25k and 50k cuts (see
# bench/structure_read_bench.py). A peer that is not installed is skipped.
# Usage: bench/structure_read_bench.sh BUILD_DIR [--quick]
# BUILD_DIR is relative to the source tree or absolute (another tree's build,
# to time builds in one sitting).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
build=$(cd "$build" && pwd)
shift || true
if [ ! -d "$build/python/quorvel" ]; then
  echo "structure_read_bench: $build/python/quorvel not built; skipped"
  exit 0
fi
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/structure_read_bench.py" "$@"
