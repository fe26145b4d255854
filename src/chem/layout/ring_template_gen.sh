#!/bin/sh
# Rebuilds ring_template_table.cpp from the ring systems of the shared
# benchmark molecules (ZINC and the PDB ligands). Run it whenever the SMILES
# writer's canonical output or the canonical atom order changes:
#   src/chem/layout/ring_template_gen.sh [build dir] [data dir]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
data=${2:-$here/../../../../shared/bench-data}
cmake --build "$build" --target kx_ring_template_gen -j2
"$build/src/chem/layout/kx_ring_template_gen" "$here/ring_template_table.cpp" \
  "$data/znp.50k.smi.gz" "$data/rcsb_ligands_14k.sdf.gz" "$data/zinc50k_2d.sdf.gz" "$data/rcsb_ligands_2d.sdf.gz"
