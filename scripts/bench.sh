#!/usr/bin/env bash
# Builds the optimised tree (build/release, shared with scripts/demo.sh) and
# runs every benchmark; --build-only stops after building. CI builds the same
# tree but runs no benchmark. Arguments after it go to each benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
bash scripts/setup.sh
source scripts/configure.sh
build_release_tree
[ "$build_only" = 1 ] && exit 0
# The benchmarks this tree defines, not every bench_* file in it: a benchmark
# renamed since the tree was last built leaves its old program behind.
ninja -C "$release_tree" -t targets all | sed -n 's#^\(bench/[^:]*/bench_[A-Za-z0-9_]*\): .*#\1#p' | sort -u |
  while read -r b; do
    echo "== $release_tree/$b"
    "$release_tree/$b" "$@" < /dev/null  # the list above is the loop's standard input
  done
