#!/usr/bin/env bash
# gzip reading throughput: our gzip stream (bench_gzip --file) against zcat on
# the same 100 MB+ gzip file, made once under bench-out/ from the shared
# benchmark data.  Usage: bench/gzip_bench.sh BUILD_DIR
# Goal: our rate is at least 80% of zcat's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench="$build/bench/bench_gzip"
src="${KX_BENCH_DATA:-$root/../shared/bench-data}/zinc50k_2d.sdf.gz"
out="$root/bench-out"
big="$out/gzip_bench.sdf.gz"
runs=3

[ -x "$bench" ] || { echo "gzip_bench: $bench not built"; exit 1; }
[ -r "$src" ] || { echo "gzip_bench: $src missing, skipped"; exit 0; }
command -v gzip >/dev/null && command -v zcat >/dev/null || { echo "gzip_bench: gzip/zcat missing, skipped"; exit 0; }

mkdir -p "$out"
if [ ! -s "$big" ] || [ "$(stat -c %s "$big")" -lt 100000000 ]; then
  echo "making $big (gzip -6 of the decompressed data repeated 7 times)..."
  for _ in 1 2 3 4 5 6 7; do zcat "$src"; done | gzip -6 > "$big.tmp"
  mv "$big.tmp" "$big"
fi
packed=$(stat -c %s "$big")

best_zcat=""
for _ in $(seq $runs); do
  t0=$(date +%s.%N)
  zcat "$big" > /dev/null
  t1=$(date +%s.%N)
  best_zcat=$(awk -v a="$t0" -v b="$t1" -v best="$best_zcat" 'BEGIN { s = b - a; print (best == "" || s < best) ? s : best }')
done

read -r bytes best_ours ours_rate < <("$bench" --file="$big" --repeat=$runs)
zcat_rate=$(awk -v n="$bytes" -v s="$best_zcat" 'BEGIN { print n / s / 1e6 }')
ratio=$(awk -v a="$ours_rate" -v b="$zcat_rate" 'BEGIN { print 100 * a / b }')

printf 'file: %s (%d bytes compressed, %d decompressed), best of %d runs\n' "$big" "$packed" "$bytes" "$runs"
printf '  zcat > /dev/null : %7.3f s  %8.1f MB/s\n' "$best_zcat" "$zcat_rate"
printf '  kxigzstream      : %7.3f s  %8.1f MB/s\n' "$best_ours" "$ours_rate"
printf '  ratio            : %.0f%% of zcat (goal >= 80%%)\n' "$ratio"
