#!/usr/bin/env bash
# Installs what is missing, then builds and checks everything CI checks:
#   1. every C and C++ file formatted as .clang-format says (scripts/check_format.sh);
#   2. every target with AddressSanitizer and UndefinedBehaviorSanitizer (build/test);
#   3. the optimised tree scripts/demo.sh and scripts/bench.sh share (build/release),
#      whole: every plug-in, the stand-in host, the vistrel tool and the benchmarks;
#   4. the fuzz targets (build/fuzz, with clang), run briefly within one time budget;
#   5. every test of the sanitized tree under CTest.
# Warnings are errors in the sanitized and the optimised tree (KELVANE_WERROR).
# It ends with each step's time (also when a step failed) and, when tests
# failed, their names and output, so that a CI log shows at once what broke.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

# ---- reporting ----
step=""
step_start=$SECONDS
step_times=()
begin_step() {
  step=$1
  step_start=$SECONDS
  echo "test.sh: -- $step"
}
end_step() {
  step_times+=("$(printf '  %-22s %5d s' "$step" $((SECONDS - step_start)))")
  step=""
}
junit_files=()
report() {
  local status=$?
  trap - EXIT
  set +e
  if [ -n "$step" ]; then
    step_times+=("$(printf '  %-22s %5d s  FAILED' "$step" $((SECONDS - step_start)))")
  fi
  local existing=()
  for f in "${junit_files[@]}"; do
    [ -f "${f#*=}" ] && existing+=("$f")
  done
  if [ ${#existing[@]} -gt 0 ]; then
    python3 scripts/failed_tests.py details "${existing[@]}"
  fi
  echo
  echo "test.sh: step times (total $SECONDS s)"
  printf '%s\n' "${step_times[@]}"
  if [ "$status" -ne 0 ]; then
    echo "test.sh: FAILED (exit status $status)"
  fi
  if [ ${#existing[@]} -gt 0 ]; then
    python3 scripts/failed_tests.py counts "${existing[@]}"
  fi
  exit "$status"
}
trap report EXIT

# run_ctest <label> <build dir> <ctest options...>: the tree's tests, their
# results kept as JUnit for the closing summary. An output beyond CTest's
# limit loses its middle, not its end: a whole GoogleTest binary names the
# cases that failed at the end of its output.
run_ctest() {
  local label=$1 dir=$2
  shift 2
  local junit="$root/$dir/ctest-results.xml"
  rm -f "$junit"
  junit_files+=("$label=$junit")
  ctest --test-dir "$dir" --output-on-failure --output-junit "$junit" --test-output-truncation middle "$@"
}

begin_step "setup"
bash scripts/setup.sh
source scripts/configure.sh
end_step

# Seconds, so it goes first: a file off the tree's format fails CI before any build.
begin_step "format"
bash scripts/check_format.sh
end_step

# Line tables are all a sanitizer report needs; full debug information would
# only make compiling and linking slower. The tree is built unoptimised. At
# -O1, as AddressSanitizer's own guide advises, what the tests run (the
# plug-ins, the stand-in host, the libraries and helper programs) makes the
# test step about a fifth cheaper, some 70 CPU-s; but this build then takes
# about 240 CPU-s more, so on two cores the whole command is over a minute
# longer. (KELVANE_TEST_CODE_OPTIMISATION and OPTIMISED, tests/CMakeLists.txt,
# are for a tree built optimised.) Each library is one translation unit
# (cmake/Unity.cmake): on two cores that makes this step over a third
# shorter; the libraries and the test executables each
# share one precompiled header of the standard, JSON and GoogleTest headers
# (cmake/PrecompiledHeaders.cmake). No code is compiled for AddressSanitizer's
# check of a stack object used after its function returned, which only a run
# that asks for it makes and none here does (cmake/Sanitizers.cmake): at -O0
# it was about a tenth of a test executable's compile.
# Each vector's room beyond its size reads as out of bounds here
# (cmake/Sanitizers.cmake): a loop over a list that was cleared or swapped
# under it fails, where the old elements would otherwise still be readable
# in memory AddressSanitizer counts as allocated. GoogleTest is then built
# from its sources with the same flags (cmake/Dependencies.cmake).
# clang compiled this instrumented tree, unoptimised, in half GCC's time; GCC
# still builds the optimised tree below with every warning, so both compilers
# check the whole code.
begin_step "sanitized build"
CC=clang CXX=clang++ configure_tree build/test -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g1" -DKELVANE_UNITY_BUILD=ON -DKELVANE_WERROR=ON
cmake --build build/test -j "$jobs"
end_step

# The optimised tree the demo and the benchmarks share (scripts/configure.sh),
# built whole: an optimiser-only warning or a benchmark that no longer builds
# fails here, not on a user's machine.
begin_step "optimised build"
build_release_tree
end_step

# Fuzz targets need clang's libFuzzer; they live in a tree of their own that
# builds only them and what they link. The runs share one time budget (see
# fuzz/CMakeLists.txt), spread over every core. -O1 with line tables is what
# libFuzzer's own guide builds with; it compiles far faster than -O2 -g.
begin_step "fuzz build and runs"
CC=clang CXX=clang++ configure_tree build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF -DKELVANE_BUILD_FUZZ=ON -DKELVANE_WERROR=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" -DKELVANE_UNITY_BUILD=ON
cmake --build build/fuzz -j "$jobs" --target kelvane_fuzzers
run_ctest fuzz build/fuzz -j "$jobs" --no-tests=ignore
end_step

# Each test executable's cases were listed as it was built (tests/CMakeLists.txt),
# so CTest starts at once. Three times as many tests as cores: much of the
# tests' time is spent waiting (on local servers, child processes, frames
# paced to the clock), which other tests on the same core fill. With twice as
# many, the cores still idled for a fourteenth of the step.
begin_step "tests"
run_ctest tests build/test -j $((jobs * 3)) --timeout 300
end_step
