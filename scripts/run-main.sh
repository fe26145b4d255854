#!/usr/bin/env bash
# Installs what is needed, builds the toolkit and its Python package, and runs
# the main job: the example that reads a gzipped SD file with quorvel.kxio and
# writes it out as SMILES and as SDF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
PYTHONPATH="$root/build/python" /usr/bin/python3 examples/read_write_sdf.py "$@"
