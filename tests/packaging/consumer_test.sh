#!/usr/bin/env bash
# Uses the package the way a consumer does: installs build/package into a
# throwaway prefix, builds a one-file C program against it with
# find_package and with pkg-config (copied out of the source tree, so no
# include path leads into it), runs both on the sample, then checks the
# three Debian packages: apt takes them, lintian finds no error or warning,
# each holds its own files and dependencies, and the tool and its man page
# work from a dpkg -x root. Run from the source folder after the package preset.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(Tolvanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sample=examples/silence.mp3
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

prefix="$work/prefix"
cmake --install build/package --prefix "$prefix" >/dev/null
cp -r tests/packaging/consumer "$work/src"
# Moving the installed tree shows that its paths are relative.
mv "$prefix" "$work/moved"
prefix="$work/moved"
libdir=$(dirname "$(find "$prefix" -name 'libTolvanex.so' | head -n1)")

# The report a consumer gets equals the tool's own.
build/package/tolvanex "$sample" "$work/expected.txt" >/dev/null
check_run() {  # name, program
  local out
  if ! out=$(cd "$work" && LD_LIBRARY_PATH="$libdir" "$2" "$OLDPWD/$sample" "$work/$1.txt"); then
    fail "$1: exit status"
  fi
  printf '%s\n' "$out" | grep -qx "result: 999" || fail "$1: output $out"
  sed "s|$PWD/||" "$work/$1.txt" | cmp -s - "$work/expected.txt" || fail "$1: report"
}

cmake -S "$work/src" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_run find_package "$work/cmake-build/consumer"
# Another major version is not taken for this one.
if cmake -S "$work/src" -B "$work/cmake-build-2" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
     -DTOLVANEX_WANTED=2.0 >/dev/null 2>&1; then
  fail "find_package(Tolvanex 2.0) accepted version $version"
fi

export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion tolvanex)" = "$version" ] || fail "pkg-config version"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror -o "$work/pc-consumer" "$work/src/consumer.c" $(pkg-config --cflags --libs tolvanex)
check_run pkg-config "$work/pc-consumer"

# The three Debian packages: apt takes them together, lintian finds neither
# an error nor a warning, and each holds what it should.
arch=$(dpkg --print-architecture)
debs=()
for name in libtolvanex1 libtolvanex-dev tolvanex; do
  deb=build/package/${name}_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  debs+=("./$deb")
done
apt-get install --simulate "${debs[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get refuses the packages"; }
lintian --fail-on error,warning "${debs[@]}" || fail "lintian errors or warnings"
contents() { dpkg-deb -c "build/package/${1}_${version}_$arch.deb" | awk '{ print $6 }' | grep -v '/$' | sort | tr '\n' ' '; }
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$(contents libtolvanex1)" = "./$multiarch/libTolvanex.so.1 ./$multiarch/libTolvanex.so.1.0.0.1 ./usr/share/doc/libtolvanex1/changelog.gz ./usr/share/doc/libtolvanex1/copyright ./usr/share/lintian/overrides/libtolvanex1 " ] ||
  fail "libtolvanex1 holds: $(contents libtolvanex1)"
contents libtolvanex-dev | grep -q "./usr/include/tolvanex/tolvanex.h ./$multiarch/cmake/Tolvanex/TolvanexConfig.cmake " &&
  contents libtolvanex-dev | grep -q "./$multiarch/libTolvanex.so ./$multiarch/pkgconfig/tolvanex.pc " &&
  ! contents libtolvanex-dev | grep -q "libTolvanex.so.1" || fail "libtolvanex-dev holds: $(contents libtolvanex-dev)"
contents tolvanex | grep -q "^./usr/bin/tolvanex .*./usr/share/man/man1/tolvanex.1.gz $" && ! contents tolvanex | grep -q libTolvanex ||
  fail "tolvanex holds: $(contents tolvanex)"
[ "$(dpkg-deb -f "build/package/libtolvanex-dev_${version}_$arch.deb" Depends)" = "libtolvanex1 (= $version)" ] ||
  fail "libtolvanex-dev depends on: $(dpkg-deb -f "build/package/libtolvanex-dev_${version}_$arch.deb" Depends)"
# The tool holds the library's code: it depends on the C library, not on libtolvanex1.
tool_depends=$(dpkg-deb -f "build/package/tolvanex_${version}_$arch.deb" Depends)
printf '%s\n' "$tool_depends" | grep -q "libc6" && ! printf '%s\n' "$tool_depends" | grep -q libtolvanex ||
  fail "tolvanex depends on: $tool_depends"
dpkg-deb --ctrl-tarfile "build/package/libtolvanex1_${version}_$arch.deb" | tar -xO ./symbols |
  grep -qx " Mp3ReportAI@Base 1.0.0.1" || fail "no symbols file naming Mp3ReportAI"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$work/root"; done
[ "$(env -u LD_LIBRARY_PATH "$work/root/usr/bin/tolvanex" --version)" = "tolvanex $version" ] || fail "packaged tool --version"
MANWIDTH=80 man -l -P cat "$work/root/usr/share/man/man1/tolvanex.1.gz" 2>/dev/null | grep -q "EXIT STATUS" || fail "man page"

echo "packaging: $failures failed"
[ "$failures" = 0 ]
