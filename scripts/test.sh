#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite with
# warnings as errors: each fuzz target for 30 seconds of a processor's
# time; the release build's tool and exports; the Debian packages,
# Debian's habits in them and their consumers; the 64-bit and 32-bit
# Windows modules and the whole suite on each under Wine, the batch form of
# each Windows tool; the whole suite on 32-bit ARM under qemu-arm; the
# concurrency test, the batch form, interrupted too, and updates under the thread
# sanitizer; and the whole suite in a debug build under the address, leak
# and undefined-behaviour sanitizers, with one pass of the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
# Everything the suite reads is there: a missing one is named now, not as a
# failure or a skip deep in a suite.
scripts/check_needs.sh
# Every C and C++ file as the committed .clang-format has it.
scripts/check_format.sh
scripts/fuzz.sh "${TOLVANEX_FUZZ_SECONDS:-30}"
# The release build the README runs: the tool's console and exit codes, and
# Mp3ReportAI as the library's only export.
cmake --workflow --preset release
version=$(sed -n 's/^project(Tolvanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
TOLVANEX_SAMPLE=examples/silence.mp3 tests/cli/cli_test.sh "$version" build/release/tolvanex
# kill -9 at random moments of index-only runs, updates and runs with
# reports, 50 of each: the index old or new, every report whole, nothing left.
tests/cli/kill_test.sh build/release/tolvanex examples/silence.mp3 50
cmake -DLIBRARY=build/release/libTolvanex.so -P tests/entry/check_exports.cmake
# Installed into any prefix, the tool runs with no library path of its own.
tests/packaging/prefix_install_test.sh build/release examples/silence.mp3
# The shared library's C ABI equals the committed baseline.
scripts/check_abi.sh
# The Debian packages: made as Debian makes its own (hardening flags and
# hardening-check, dh_strip's stripping, Multi-Arch, dependencies, plain
# pkg-config paths); installed and used by a C consumer through
# find_package and pkg-config; lintian finds no errors or warnings in them.
cmake --workflow --preset package
tests/packaging/debian_habits_test.sh
tests/packaging/consumer_test.sh
# The 64-bit and 32-bit Windows modules, tested under Wine in a fresh prefix
# of their own, and 32-bit ARM under qemu-arm. Their reports equal the
# x86-64 Linux tool's byte for byte but for CR LF line ends, on the fixtures
# and on figures that are exact decimal ties.
scratch=$(mktemp -d)
trap 'WINEPREFIX="$scratch/wine" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/wine"
compare() {
  tests/cli/compare_reports.sh build/release/tolvanex "$@"
  tests/cli/compare_ties.sh examples/silence.mp3 build/release/tolvanex "$@"
}
# The batch form of each Windows tool: a tree with a folder link and case
# clashes, ASCII and not, beside the Linux tool's.
batch_windows() {
  tests/cli/batch_windows_test.sh build/release/tolvanex examples/silence.mp3 "$@"
}
# Each Windows workflow leaves an SDK archive; a consumer built from the
# unpacked archive alone writes the right report.
sdk() {  # build folder, archive suffix, CPU
  tests/packaging/windows_sdk_test.sh build/release/tolvanex "build/$1/tolvanex-$version-$2.zip" "$3" \
    scripts/wine-run "$WINEPREFIX"
}
cmake --workflow --preset windows
compare scripts/wine-run "$WINEPREFIX" build/windows/tolvanex.exe
batch_windows scripts/wine-run "$WINEPREFIX" build/windows/tolvanex.exe
sdk windows win64 x86_64
cmake --workflow --preset windows32
compare scripts/wine-run "$WINEPREFIX" build/windows32/tolvanex.exe
batch_windows scripts/wine-run "$WINEPREFIX" build/windows32/tolvanex.exe
sdk windows32 win32 i686
cmake --workflow --preset arm32
compare qemu-arm -L /usr/arm-linux-gnueabihf build/arm32/tolvanex
cmake --workflow --preset tsan
cmake --workflow --preset asan
# The benchmarks, built by the sanitizers' debug workflow, run once each (no
# timing is checked here; scripts/bench.sh times them in an optimised build).
TOLVANEX_BENCH_LARGE_MB=64 build/asan/bench/tolvanex_bench --benchmark_min_time=0
build/asan/bench/tolvanex_index_bench --benchmark_min_time=0
