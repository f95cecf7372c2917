#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite with
# warnings as errors: a debug build, then under address, leak and
# undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset dev
cmake --workflow --preset asan
