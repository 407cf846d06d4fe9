#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)"
echo "demo: nothing to run yet"
