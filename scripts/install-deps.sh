#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or benchmarks with.
# Idempotent: runs apt-get only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  zlib1g-dev libzstd-dev libinchi-dev gemmi-dev tao-pegtl-dev rapidjson-dev libfast-float-dev
  python3-dev python3-pytest python3-gemmi python3-numpy
  python3-rdkit  # benchmark peer only (bench/structure_read_bench.py, bench/screen_peers.sh); nothing builds or tests with it
  libgtest-dev libgmock-dev libbenchmark-dev
  gzip pigz zstd
  clang lld libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
