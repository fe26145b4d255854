#!/usr/bin/env bash
# Reading rate of quorvel.kxio against the toolkit's own C++ reading: the
# 50,000 records of zinc50k_2d.sdf.gz, unpacked once under bench-out/, read
# by kx_read_rate (a molecule input stream, a new molecule per record) and by
# iterating quorvel.kxio.open_reader (a new molecule object per record).
# Usage: bench/python_read_bench.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
data=${KX_BENCH_DATA:-$root/../shared/bench-data}
out="$root/bench-out"
mkdir -p "$out"
sdf="$out/zinc50k_2d.sdf"
[ -s "$sdf" ] || zcat "$data/zinc50k_2d.sdf.gz" > "$sdf"
if [ ! -x "$build/bench/kx_read_rate" ]; then
  echo "python_read_bench: $build/bench/kx_read_rate not built; skipped"
  exit 0
fi
best() {  # best of three runs: "<records> <seconds>"
  local b="" line
  for _ in 1 2 3; do
    line=$("$@")
    if [ -z "$b" ] || awk -v a="${line#* }" -v c="${b#* }" 'BEGIN{exit !(a < c)}'; then b=$line; fi
  done
  echo "$b"
}
cxx=$(best "$build/bench/kx_read_rate" "$sdf")
py=$(best env PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python_read_rate.py" "$sdf")
awk -v c="$cxx" -v p="$py" 'BEGIN {
  split(c, a, " "); split(p, b, " ");
  rc = a[1] / a[2]; rp = b[1] / b[2];
  printf "C++ reading:    %d records in %.3f s, %.0f records/s\n", a[1], a[2], rc;
  printf "quorvel.kxio:   %d records in %.3f s, %.0f records/s (%.1f%% of C++)\n", b[1], b[2], rp, 100 * rp / rc;
}'
