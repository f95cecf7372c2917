#!/usr/bin/env bash
# Builds and runs the benchmarks, the library's and the index's; arguments
# go to Google Benchmark
# (for example --benchmark_filter=Floor). TOLVANEX_BENCH_LARGE_MB sets the
# size of the large file (default 1024).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench
build/bench/bench/tolvanex_bench "$@"
build/bench/bench/tolvanex_index_bench "$@"
