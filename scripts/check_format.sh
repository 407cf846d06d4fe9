#!/usr/bin/env bash
# Checks that every C and C++ source and header of the tree is formatted as
# .clang-format says (clang-format 14, installed by scripts/setup.sh). A dry
# run: it changes nothing, names each file that differs and fails then.
# `clang-format -i FILE...` mends them. The files are the ones git tracks; in
# a copy that is not a git checkout, the tree's own files outside build/.
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    # A tracked file deleted in the working tree is not there to check.
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(find . \( -path ./build -o -name '.*' -a ! -name . \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0)
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: no C or C++ files found" >&2
  exit 1
fi

# Every file is checked (no stop at the first), so that one run names them all.
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 100 clang-format --dry-run --Werror; then
  echo "check_format: files above differ from .clang-format; mend them with clang-format -i" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files match .clang-format"
