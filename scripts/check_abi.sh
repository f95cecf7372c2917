#!/usr/bin/env bash
# Compares the C ABI of libTolvanex.so.1, as its public header declares it,
# with the committed baseline abi/libTolvanex.so.1.abi (abidiff from
# abigail-tools). Usage: scripts/check_abi.sh [--renew]   (--renew writes
# the baseline anew from this checkout, for a change of the ABI on purpose)
set -euo pipefail
cd "$(dirname "$0")/.."
renew=false
case ${1:-} in
  "") ;;
  --renew) renew=true ;;
  *) echo "usage: scripts/check_abi.sh [--renew]" >&2; exit 2 ;;
esac
baseline=abi/libTolvanex.so.1.abi
# A library-only build with debug information whose paths are relative to
# the checkout, so that the baseline holds no machine's folders.
cmake --workflow --preset abi >/dev/null
current=build/abi/libTolvanex.so.1.abi
abidw --headers-dir include/tolvanex --drop-private-types --exported-interfaces-only \
  --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed \
  --out-file "$current" build/abi/libTolvanex.so.1
if $renew; then
  cp "$current" "$baseline"
  echo "abi: $baseline renewed"
  exit 0
fi
if ! abidiff "$baseline" "$current"; then
  echo "abi: libTolvanex.so.1 differs from $baseline (scripts/check_abi.sh --renew, if on purpose)" >&2
  exit 1
fi
echo "abi: libTolvanex.so.1 matches $baseline"
