#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building, testing and benchmarking.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev locales binutils
          # The Windows modules: cross compilers, GoogleTest's sources, Wine
          # for 64-bit and 32-bit programs, and pefile for the module check.
          mingw-w64 googletest wine wine64 wine32:i386 python3-pefile
          # 32-bit ARM: the cross compiler and the user-mode emulator.
          g++-arm-linux-gnueabihf qemu-user
          # The Debian package and its consumers.
          dpkg-dev lintian pkgconf man-db gzip)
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
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
# A comma-decimal locale, to show that reports do not depend on the caller's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
