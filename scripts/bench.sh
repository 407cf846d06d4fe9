#!/usr/bin/env bash
# Builds optimised and runs every benchmark (not part of CI; CI builds them
# with --build-only). Arguments after it go to each benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
bash scripts/setup.sh
source scripts/configure.sh
configure_tree build/release -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=ON
cmake --build build/release -j "$(nproc)" --target kelvane_benchmarks
[ "$build_only" = 1 ] && exit 0
find build/release/bench -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $b"
  "$b" "$@"
done
