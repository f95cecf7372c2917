#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite with
# warnings as errors: a debug build; the same suite under address, leak and
# undefined-behaviour sanitizers; the concurrency test under the thread
# sanitizer; and each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset dev
cmake --workflow --preset asan
cmake --workflow --preset tsan
scripts/fuzz.sh "${TOLVANEX_FUZZ_SECONDS:-60}"
