#!/usr/bin/env bash
# Checks that the machine has everything the test suite reads
# (scripts/needs.txt): each missing one on a line of its own, with what uses
# it; status 1 when any is missing. Run by scripts/test.sh right after
# `scripts/setup.sh --test`, before anything is built.
#   scripts/check_needs.sh [LIST]
set -uo pipefail
cd "$(dirname "$0")/.."
list=${1:-scripts/needs.txt}
[ -r "$list" ] || { echo "needs: cannot read $list" >&2; exit 2; }

# Debian's python3, which the CMake tests run, else the one on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)
locales=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-\?8/utf8/')

has() {  # kind name
  case $1 in
    command) if [[ $2 == /* ]]; then [ -x "$2" ] && [ ! -d "$2" ]; else command -v "$2" >/dev/null; fi ;;
    python) [ -n "$python" ] && "$python" -c "import $2" 2>/dev/null ;;
    locale) grep -qx "$(tr 'A-Z' 'a-z' <<<"$2" | sed 's/utf-\?8/utf8/')" <<<"$locales" ;;
    file) compgen -G "$2" >/dev/null ;;
    *) return 2 ;;
  esac
}

missing=0
total=0
line_no=0
while IFS= read -r line || [ -n "$line" ]; do
  line_no=$((line_no + 1))
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  read -r kind name who <<<"$line"
  total=$((total + 1))
  has "$kind" "$name"
  case $? in
    0) ;;
    2) echo "needs: $list line $line_no: unknown kind '$kind'" >&2; exit 2 ;;
    *) echo "missing $kind $name: used by ${who:-the suite}" >&2; missing=$((missing + 1)) ;;
  esac
done <"$list"

if [ "$missing" -gt 0 ]; then
  echo "needs: $missing of $total missing; scripts/setup.sh --test installs them" >&2
  exit 1
fi
echo "needs: all $total there"
