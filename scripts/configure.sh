# Sourced by the other scripts: configure_tree <build dir> <cmake options...>
# configures a build tree with Ninja, which schedules the whole tree at once.
# A tree configured earlier with another generator is made afresh (CMake
# refuses to switch generators in place).
configure_tree() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    echo "configure: $dir was made with another generator; starting it afresh"
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja "$@"
}

# The optimised tree scripts/demo.sh and scripts/bench.sh share, which CI
# (scripts/test.sh) builds whole as well: every plug-in, the stand-in host
# with its test plug-in, the vistrel tool and the benchmarks; no tests, no
# sanitizers. build_release_tree configures and builds all of it, each
# library and program as one translation unit (cmake/Unity.cmake), with
# warnings as errors (a tree of the user's own only shows them).
release_tree=build/release
build_release_tree() {
  configure_tree "$release_tree" -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=ON \
    -DKELVANE_UNITY_BUILD=ON -DKELVANE_WERROR=ON
  cmake --build "$release_tree" -j "$(nproc)"
}
