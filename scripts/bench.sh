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
find "$release_tree/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $b"
  "$b" "$@"
done
