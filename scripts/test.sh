#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz targets and the benchmark
# configuration, runs each fuzz target briefly, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/configure.sh
jobs=$(nproc)
# Each step's time, so the whole stays within CI's 45 minutes on two cores as the tree grows.
step_start=$SECONDS
step_done() {
  echo "test.sh: $1 took $((SECONDS - step_start)) s (total $SECONDS s)"
  step_start=$SECONDS
}

# Line tables are all a sanitizer report needs; full debug information would
# only make compiling and linking slower. The benchmarks build in their own
# optimised tree below.
configure_tree build/test -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
cmake --build build/test -j "$jobs"
step_done "sanitized build"

# The benchmark configuration (tests off, as scripts/bench.sh configures it):
# nothing else builds it, and it must not break unseen. Built unoptimised and
# without debug information, which finds what breaks it at a third of the cost
# of -O3 on a two-core machine; scripts/bench.sh builds the optimised tree.
configure_tree build/bench-check -DCMAKE_BUILD_TYPE=Debug -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0
cmake --build build/bench-check -j "$jobs" --target kelvane_benchmarks
step_done "benchmark build"

# Fuzz targets need clang's libFuzzer; they live in a tree of their own that
# builds only them and what they link, and run before the main suite so that
# its summary closes the output.
CC=clang CXX=clang++ configure_tree build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF -DKELVANE_BUILD_FUZZ=ON -DKELVANE_WERROR=OFF
cmake --build build/fuzz -j "$jobs" --target kelvane_fuzzers
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --no-tests=ignore
step_done "fuzz build and runs"

ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300
step_done "tests"
