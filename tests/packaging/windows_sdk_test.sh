#!/usr/bin/env bash
# Uses a Windows SDK archive as a Windows developer does, from the unpacked
# archive alone: checks what it holds; builds the one-file C consumer with
# find_package under the mingw toolchain; links a program the way MSVC does
# (clang in MSVC mode and lld-link, with no C library) against Tolvanex.lib;
# runs both under Wine beside the DLL and compares their reports with the
# Linux tool's. Run from the source folder after the windows or windows32
# workflow.
# Usage: windows_sdk_test.sh LINUX_TOOL SDK.zip x86_64|i686 WINE_RUN PREFIX
set -euo pipefail
reference=$1
zip=$2
cpu=$3
shift 3
run=()
for word in "$@"; do
  if [ -e "$word" ]; then run+=("$(realpath "$word")"); else run+=("$word"); fi
done
source_dir=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
llvm=/usr/lib/llvm-14/bin

top=$(basename "$zip" .zip)
mkdir "$work/sdk"
(cd "$work/sdk" && cmake -E tar xf "$source_dir/$zip")
sdk=$work/sdk/$top
expected="$top/LICENSE
$top/README.md
$top/bin/Tolvanex.dll
$top/bin/tolvanex.exe
$top/include/tolvanex/tolvanex.h
$top/lib/Tolvanex.lib
$top/lib/cmake/Tolvanex/TolvanexConfig.cmake
$top/lib/cmake/Tolvanex/TolvanexConfigVersion.cmake
$top/lib/cmake/Tolvanex/TolvanexTargets-release.cmake
$top/lib/cmake/Tolvanex/TolvanexTargets.cmake
$top/lib/libTolvanex.dll.a"
got=$(cd "$work/sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "archive holds: $got"

# The MSVC import library binds the name an MSVC caller asks for to the
# undecorated export: Mp3ReportAI on x86-64, _Mp3ReportAI@8 (a __stdcall
# function) on x86.
if [ "$cpu" = i686 ]; then symbol=_Mp3ReportAI@8 name_type=undecorate; else symbol=Mp3ReportAI name_type=name; fi
imports=$("$llvm/llvm-readobj" --coff-imports "$sdk/lib/Tolvanex.lib" | sed "s/^ *//")
grep -qxF "Symbol: $symbol" <<<"$imports" && grep -qxF "Symbol: __imp_$symbol" <<<"$imports" &&
  grep -qxF "Name type: $name_type" <<<"$imports" || fail "Tolvanex.lib: $imports"

# The sample, and the report the Linux tool writes on it.
mkdir "$work/run"
cp examples/silence.mp3 "$work/run/in.mp3"
(cd "$work/run" && "$source_dir/$reference" in.mp3 expected.txt >/dev/null)
check_report() {  # name, program (in $work/run, beside the DLL)
  rm -f "$work/run/out.txt"
  local out
  out=$(cd "$work/run" && "${run[@]}" "$2" in.mp3 out.txt 2>&1) || fail "$1: exit status: $out"
  cmp -s <(sed 's/\r$//' "$work/run/out.txt" 2>/dev/null) "$work/run/expected.txt" || fail "$1: report"
}
cp "$sdk/bin/Tolvanex.dll" "$work/run/"

# A MinGW consumer: find_package from the unpacked archive.
cp -r tests/packaging/consumer "$work/src"
cmake -S "$work/src" -B "$work/mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/$cpu-w64-mingw32.cmake" \
  -DTolvanex_DIR="$sdk/lib/cmake/Tolvanex" >/dev/null
cmake --build "$work/mingw" >/dev/null
cp "$work/mingw/consumer.exe" "$work/run/mingw-consumer.exe"
check_report "MinGW consumer (find_package)" mingw-consumer.exe

# An MSVC-style program: MSVC's calling and naming conventions, linked by an
# MSVC-compatible linker against Tolvanex.lib. It has no C library, so it
# takes fixed paths and imports ExitProcess itself.
cat >"$work/msvc.c" <<'EOF'
#include <tolvanex/tolvanex.h>
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
void __stdcall mainCRTStartup(void) {
  ExitProcess(Mp3ReportAI(L"in.mp3", L"out.txt") == kSuccessCode ? 0u : 1u);
}
EOF
clang --target="$cpu-pc-windows-msvc" -ffreestanding -isystem "/usr/$cpu-w64-mingw32/include" \
  -I"$sdk/include" -O2 -c "$work/msvc.c" -o "$work/msvc.obj"
"$llvm/lld-link" /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no \
  /out:"$work/run/msvc-consumer.exe" "$work/msvc.obj" "$sdk/lib/Tolvanex.lib" \
  "/usr/$cpu-w64-mingw32/lib/libkernel32.a"
rm -f "$work/run/out.txt"
(cd "$work/run" && "${run[@]}" msvc-consumer.exe >/dev/null 2>&1) || fail "MSVC-style program: exit status"
cmp -s <(sed 's/\r$//' "$work/run/out.txt" 2>/dev/null) "$work/run/expected.txt" || fail "MSVC-style program: report"

echo "Windows SDK $top: $failures failed"
[ "$failures" = 0 ]
