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
