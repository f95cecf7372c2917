# The batch tests' shared ground, sourced by each: a working folder of its
# own, entered and removed on exit, and the counting of checks.
#   fail MESSAGE             a failed check
#   check COMMAND...         a check that runs COMMAND
#   expect_status WANT GOT NAME
#   summary NAME             the counts; the script's status
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
checks=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() { checks=$((checks + 1)); "$@"; }
expect_status() {  # expected, got, name
  checks=$((checks + 1))
  [ "$1" = "$2" ] || fail "$3: exit status $2, expected $1"
}
summary() {
  echo "$1: $((checks - failures)) passed, $failures failed"
  [ "$failures" = 0 ]
}
