#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite with
# warnings as errors: each fuzz target for a minute; the concurrency test
# under the thread sanitizer; the whole suite under address, leak and
# undefined-behaviour sanitizers; and the whole suite in a debug build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/fuzz.sh "${TOLVANEX_FUZZ_SECONDS:-60}"
cmake --workflow --preset tsan
cmake --workflow --preset asan
cmake --workflow --preset dev
