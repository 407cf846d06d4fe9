#!/usr/bin/env bash
# Builds optimised and runs every benchmark (not part of CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=ON
cmake --build build/release -j "$(nproc)"
find build/release/bench -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $b"
  "$b" "$@"
done
