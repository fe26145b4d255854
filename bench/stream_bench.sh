#!/usr/bin/env bash
# Line and token reading through kxifstream against `wc -l` on the same file.
# Usage: bench/stream_bench.sh BUILD_DIR
# Makes bench-out/streams.sdf (about 240 MB of SD text, the ZINC sample
# repeated) when it is missing.  The file is read once first so that every
# reader sees it in the page cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin="$build/bench/bench_streams"
src="${KX_BENCH_DATA:-$root/../shared/bench-data}/zinc50k_2d.sdf.gz"
out="$root/bench-out"
file="$out/streams.sdf"

mkdir -p "$out"
if [ ! -s "$file" ]; then
  tmp="$file.tmp"
  : > "$tmp"
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32; do
    gzip -dc "$src" >> "$tmp"
    [ "$(stat -c %s "$tmp")" -ge 220000000 ] && break
  done
  mv "$tmp" "$file"
fi
bytes=$(stat -c %s "$file")
cat "$file" > /dev/null

best=0
for _ in 1 2 3; do
  t0=$(date +%s%N)
  wc -l < "$file" > /dev/null
  t1=$(date +%s%N)
  rate=$(awk -v b="$bytes" -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }')
  best=$(awk -v a="$best" -v b="$rate" 'BEGIN { print (b > a) ? b : a }')
done
echo "file     $file ($bytes bytes)"
printf '%-8s %10.1f MB/s\n' "wc -l" "$best"
"$bin" --file="$file" --repeat=3 | while read -r label rate unit rest; do
  ratio=$(awk -v r="$rate" -v w="$best" 'BEGIN { printf "%.2f", r / w }')
  printf '%-8s %10.1f MB/s  = %s x wc -l  %s\n' "$label" "$rate" "$ratio" "$rest"
done
