#!/usr/bin/env bash
# Installs what is needed, builds the toolkit, and runs the main job.
# Until the Python module exists the main job is the stream benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash bench/run.sh build
