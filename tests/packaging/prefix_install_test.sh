#!/usr/bin/env bash
# Installs the release build into a fresh prefix and runs the installed tool
# from there with no LD_LIBRARY_PATH: it holds the library's code and loads
# nothing of the project's, so it needs no run path. The installed library
# and header serve a C consumer built against the prefix.
# Usage: prefix_install_test.sh BUILD_FOLDER SAMPLE.mp3
set -euo pipefail
build=$1
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

prefix="$work/prefix with spaces"
cmake --install "$build" --prefix "$prefix" >/dev/null
tool=$prefix/bin/tolvanex
[ -x "$tool" ] || fail "no tool in the prefix"
(cd "$work" && env -u LD_LIBRARY_PATH "$tool" "$sample" report.txt >/dev/null) || fail "the installed tool does not run"
grep -q "^Total Frames:" "$work/report.txt" 2>/dev/null || fail "the installed tool's report"
(cd "$work" && env -u LD_LIBRARY_PATH "$tool" -q --index index.jsonl "$sample" 2>/dev/null) || fail "the installed batch form"
if readelf -d "$tool" | grep -qE 'RPATH|RUNPATH|libTolvanex'; then
  fail "the installed tool has a run path or loads libTolvanex: $(readelf -d "$tool" | grep -E 'RPATH|RUNPATH|NEEDED')"
fi
[ -f "$prefix/include/tolvanex/tolvanex.h" ] || fail "no header in the prefix"
MANWIDTH=80 man -l -P cat "$prefix/share/man/man1/tolvanex.1.gz" 2>/dev/null | grep -q "EXIT STATUS" || fail "the installed man page"
echo "prefix install: $failures failed"
[ "$failures" = 0 ]
