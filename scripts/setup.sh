#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, with apt-get (through sudo
# unless run as root).
#   scripts/setup.sh            what building the release preset and running
#                               the tool need
#   scripts/setup.sh --package  that and what the package workflow's Debian
#                               packages are made with
#   scripts/setup.sh --test     both and everything the test suite, the
#                               benchmarks, the fuzzers, the cross builds and
#                               the packaging checks read from: all that
#                               scripts/needs.txt lists
set -euo pipefail

usage() { echo "usage: scripts/setup.sh [--package | --test]" >&2; exit 2; }
package=false
test_suite=false
case $# in
  0) ;;
  1) case $1 in
       --package) package=true ;;
       --test) package=true; test_suite=true ;;
       *) usage ;;
     esac ;;
  *) usage ;;
esac

# The release preset: the compiler, the build tools, CLI11 for the tool's
# arguments, gzip for the man page and man-db to read it.
packages=(cmake ninja-build g++ libcli11-dev gzip man-db)
if $package; then
  # The package workflow: dpkg-shlibdeps (dpkg-dev) for each package's
  # dependencies, file for CPack to find the ELF files, and binutils'
  # strip, objdump and readelf that CPack and dpkg-shlibdeps run.
  packages+=(dpkg-dev file binutils)
fi
if $test_suite; then
  packages+=(
    # GoogleTest and its sources (the cross builds compile them), Google
    # Benchmark, clang with its fuzzer and sanitizer runtimes, nm for the
    # export check, python3 for the tie corpus, a locale for the locale test.
    libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev
    binutils python3 locales
    # The Windows modules: cross compilers, Wine for 64-bit and 32-bit
    # programs, pefile for the module check, and LLVM's dlltool, readobj and
    # lld-link for the MSVC import library and the program linked against it.
    mingw-w64 wine wine64 wine32:i386 python3-pefile llvm-14 lld-14
    # 32-bit ARM: the cross compiler and the user-mode emulator.
    g++-arm-linux-gnueabihf qemu-user
    # The Debian packages' checks (hardening-check is in devscripts) and
    # their consumers.
    lintian devscripts pkgconf
    # The format check and the ABI check of the shared library.
    clang-format abigail-tools
    # The stream figures' check against other tools: short encodes by lame,
    # ffmpeg and twolame, frame counts from ffprobe and mediainfo.
    lame ffmpeg twolame mediainfo
    # The tags as players show them, beside mutagen's reading of files
    # tagged by id3v2, eyeD3 and mid3v2.
    id3v2 eyed3 python3-mutagen
    # The overview page's check in a real browser: headless Chromium.
    chromium
    # A run's peak memory in the update suite (/usr/bin/time).
    time
    # The brand-new-machine check.
    mmdebstrap mount git)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  # 32-bit Wine comes from the i386 architecture.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

if $test_suite; then
  # A comma-decimal locale, to show that reports do not depend on the caller's locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi
