#!/usr/bin/env bash
# Fails, naming each file, when a C, C++ or JavaScript file of the checkout
# differs from what the committed .clang-format makes of it (clang-format
# formats no CSS: the page's style stays as written). Usage: scripts/check_format.sh
# (run scripts/check_format.sh --fix to reformat them in place).
set -euo pipefail
cd "$(dirname "$0")/.."
fix=false
case ${1:-} in
  "") ;;
  --fix) fix=true ;;
  *) echo "usage: scripts/check_format.sh [--fix]" >&2; exit 2 ;;
esac
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp' '*.js')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.js' \) -print | sort)
fi
if $fix; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One run over every file; each finding names its file.
mapfile -t differ < <(clang-format --dry-run --Werror "${files[@]}" 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  printf 'format: %s differs from .clang-format (scripts/check_format.sh --fix)\n' "${differ[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
