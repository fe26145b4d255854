#!/usr/bin/env bash
# Bond orders read from coordinates, a build beside the two before it, over
# every record and route: the ligand set and the shared test data and the
# two clean sets as this toolkit writes them (bench/bond_order_routes.cpp),
# and the ligand set and the clean sets as RDKit writes them
# (bench/bond_order_routes_rdkit.py), each read by 1a3a62f, d8a48fe and TREE
# side by side (bench/bond_orders_builds.py) and judged by TREE's
# kx_bond_order_routes.
#
#   bench/bond_orders_check.sh TREE
#
# TREE is a source tree with its optimised build in TREE/build, the library
# and kx_bond_order_routes built. Prints per set and route the reads each
# build gets right, open and wrong, and every record an earlier build read
# better than TREE (right there and otherwise now, or open there and a
# fault now): its class and, where the record's own coordinates contradict
# its orders, the bonds whose length lies in the range of the read's order.
# The route inputs are written once and kept under ROUTES (the reference
# builds' reads too); the reports go to ROUTES/report.LABEL/SET.txt and the
# records read worse, every set, to ROUTES/LABEL_regressions.txt, LABEL
# being TREE's folder name.
#
# Environment: KX_ROUTES (default /work/routes), KX_SHARED (the shared data,
# default /work/shared), KX_BEFORE (the earlier builds as LABEL=TREE words,
# default "1a3a62f=/work/trees/1a3a62f d8a48fe=/work/trees/d8a48fe"),
# KX_JUDGE (the kx_bond_order_routes that judges, default TREE's).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ]; then
  sed -n '2,/^set -e/p' "$0" | sed '$d'
  exit 2
fi
tree=$(cd "$1" && pwd)
label=$(basename "$tree")
routes=${KX_ROUTES:-/work/routes}
shared=${KX_SHARED:-/work/shared}
before=${KX_BEFORE:-"1a3a62f=/work/trees/1a3a62f d8a48fe=/work/trees/d8a48fe"}
judge=${KX_JUDGE:-$tree/build/bench/kx_bond_order_routes}
for need in "$judge" "$tree/build/libkxtoolkit.so"; do
  [ -x "$need" ] || [ -f "$need" ] || { echo "missing $need (build it first)" >&2; exit 1; }
done

# The builds: the earlier ones, then TREE unless it is one of them (then
# the last of them is the one judged against the rest).
builds=()
for word in $before; do
  [ "$(cd "${word#*=}" && pwd)" = "$tree" ] && continue
  builds+=("$word")
done
builds+=("$label=$tree")

mkdir -p "$routes"
# Route inputs, once: a finished folder has its records.tsv written last.
generate() {  # DIR [clean]
  [ -s "$routes/$1/records.tsv" ] && return 0
  rm -rf "$routes/$1.partial"
  "$judge" generate "$shared" "$routes/$1.partial" ${2:-}
  mv "$routes/$1.partial" "$routes/$1"
}
rdkit() {  # DIR FROM
  [ -s "$routes/$1/records.tsv" ] && return 0
  rm -rf "$routes/$1.partial"
  /usr/bin/python3 "$here/bond_order_routes_rdkit.py" "$routes/$2" "$routes/$1.partial" --shared "$shared"
  mv "$routes/$1.partial" "$routes/$1"
}
generate ours_ligands &
generate ours_clean clean &
wait
rdkit rdkit_ligands ours_ligands &
rdkit rdkit_clean ours_clean &
wait

report=$routes/report.$label
mkdir -p "$report"
regressions=$routes/${label}_regressions.txt
: > "$regressions"
for set in ours_ligands ours_clean rdkit_ligands rdkit_clean; do
  clean=()
  case $set in *_clean) clean=(--clean) ;; esac
  python3 "$here/bond_orders_builds.py" "$routes/$set" "$judge" "${builds[@]}" --shared "$shared" \
      --out "$report/$set.txt" "${clean[@]}" > /dev/null
  echo "=== $set ($(head -1 "$report/$set.txt"))"
  # The counts, then the records read worse; the full report keeps the
  # per-class tallies and the list of faults.
  sed -n '/^per route and build:/,/^$/p' "$report/$set.txt"
  sed -n '/^per route: wrong now/,/^$/p' "$report/$set.txt"
  otherwise=$(sed -n '/^records an earlier build read better than/,$p' "$report/$set.txt" | tail -n +2)
  echo "records an earlier build read better than $label: $(grep -c . <<< "$otherwise" || true)"
  if [ -n "$otherwise" ]; then
    echo "$otherwise"
    sed "s|^|$set\t|" <<< "$otherwise" >> "$regressions"
  fi
  [ -f "$routes/$set/skipped.tsv" ] && echo "records RDKit could not write: $(wc -l < "$routes/$set/skipped.tsv")" \
      "(listed in $routes/$set/skipped.tsv)"
  echo
done
echo "records read worse: $regressions; reports: $report/"
