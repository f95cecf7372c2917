#!/usr/bin/env bash
# Checks that the three Debian packages of the package preset are made as
# Debian makes its own: every compile and link of the packaged programs has
# the flags dpkg-buildflags gives with every hardening feature;
# hardening-check passes the library and the tool; lintian finds no
# hardening tag and no unneeded section; the programs are stripped as
# dh_strip strips them; the Multi-Arch fields, with nothing that differs
# between architectures outside the multiarch libdir; each program's
# package depends on the package of every library it loads; and the
# pkg-config file's plain paths. Run from the source folder after the
# package preset.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(Tolvanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
build=build/package
passed=0
failures=0
check() {  # description, command...: the command's output follows a failure
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    [ -z "$out" ] || printf '%s\n' "$out"
    failures=$((failures + 1))
  fi
}
deb() { echo "$build/${1}_${version}_$arch.deb"; }
for name in libtolvanex1 libtolvanex-dev tolvanex; do
  [ -f "$(deb $name)" ] || { echo "FAIL: no $(deb $name)"; exit 1; }
  dpkg -x "$(deb $name)" "$work/$name"
done
library=$work/libtolvanex1/usr/lib/$multiarch/libTolvanex.so.$version
tool=$work/tolvanex/usr/bin/tolvanex
has() { [[ " $1 " == *" $2 "* ]]; }  # words, word
lacks() { ! has "$@"; }

# Flags: each of dpkg-buildflags' for hardening=+all, but -g (no debug
# package is made), -O2 (the build type's optimisation stands) and the
# file-prefix map of the folder it runs in (the source folder's instead);
# _FORTIFY_SOURCE at least as high, as the last definition. The preset has
# 3: with bookworm's 2 none of the library's calls is checked, which
# hardening-check's fortify line below shows.
buildflags() { env -i PATH="$PATH" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
covers() {  # command line, dpkg-buildflags' flags
  local line=$1 flag level ok=0
  for flag in $2; do
    case $flag in
      -g | -O2) ;;
      -ffile-prefix-map=*=.) has "$line" "-ffile-prefix-map=$PWD=." || { echo "  no source file-prefix map"; ok=1; } ;;
      -D_FORTIFY_SOURCE=*)
        level=$(grep -o -- '-D_FORTIFY_SOURCE=[0-9]*' <<<"$line" | tail -n1 | cut -d= -f2)
        [ "${level:-0}" -ge "${flag#*=}" ] || { echo "  _FORTIFY_SOURCE=${level:-none} below ${flag#*=}"; ok=1; } ;;
      *) has "$line" "$flag" || { echo "  no $flag"; ok=1; } ;;
    esac
  done
  return $ok
}
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compile_flags="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)"
link_flags=$(buildflags LDFLAGS)
compiles=0
links=0
while IFS= read -r line; do
  if [[ $line == "$compiler "*" -c "* ]]; then
    compiles=$((compiles + 1))
    check "compile flags of: ${line##* }" covers "$line" "$compile_flags"
  elif [[ $line == *"&& $compiler "* ]]; then
    links=$((links + 1))
    check "link flags of: $(grep -o -- '-o [^ ]*' <<<"$line")" covers "$line" "$link_flags"
  fi
done < <(ninja -C "$build" -t commands Tolvanex tolvanex)
check "the library's and the tool's links and compiles ($links, $compiles)" [ "$links.$((compiles > 0))" = 2.1 ]

# hardening-check. Control-flow protection shows only where the C library's
# own start files carry the IBT and SHSTK marks (bookworm's crti.o and
# crtn.o do not, so no bookworm program has it): without them, each object
# of ours must carry the marks.
cfi=()
if ! readelf -n "$("$compiler" -print-file-name=crti.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
  cfi=(--nocfprotection)
  unmarked=$(find "$build/CMakeFiles" -name '*.o' -exec sh -c \
    'readelf -n "$1" | grep -q "x86 feature: IBT, SHSTK" || echo "$1"' sh {} \;)
  check "objects without IBT and SHSTK: $unmarked" [ -z "$unmarked" ]
fi
for binary in "$library" "$tool"; do
  status=0
  report=$(hardening-check "${cfi[@]}" "$binary") || status=$?
  printf '%s\n' "$report"
  check "hardening-check ${binary##*/}" [ "$status" = 0 ]
  check "${binary##*/} has checked libc calls" grep -q 'Fortify Source functions: yes' <<<"$report"
done

# lintian, its pedantic and informational tags included.
lintian -I --pedantic "$(deb libtolvanex1)" "$(deb libtolvanex-dev)" "$(deb tolvanex)" >"$work/lintian.log" 2>&1 || true
tags=$(grep -E '^[EWIPX]: .*(hardening-|binary-has-unneeded-section)' "$work/lintian.log" || true)
check "lintian tags: $tags" [ -z "$tags" ]

# Stripped as dh_strip strips: no symbol table, no .comment, no .note.
for binary in "$library" "$tool"; do
  sections=$(readelf -SW "$binary" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p' | tr '\n' ' ')
  for unneeded in .symtab .comment .note; do
    check "${binary##*/} has no $unneeded section" lacks "$sections" "$unneeded"
  done
done

# Multi-Arch. A "same" package's files outside the multiarch libdir are
# shared with its other architectures' copies, so each must be made from
# the sources alone.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
check "libtolvanex1 Multi-Arch" [ "$(field libtolvanex1 Multi-Arch)" = same ]
check "libtolvanex-dev Multi-Arch" [ "$(field libtolvanex-dev Multi-Arch)" = same ]
check "tolvanex Multi-Arch" [ "$(field tolvanex Multi-Arch)" = foreign ]
gzip -9 -n -c packaging/changelog >"$work/changelog.gz"
from_sources() {  # package
  local file source ok=0
  while IFS= read -r file; do
    case $file in
      usr/lib/"$multiarch"/*) continue ;;
      usr/include/tolvanex/tolvanex.h) source=include/tolvanex/tolvanex.h ;;
      usr/share/doc/"$1"/copyright) source=packaging/copyright ;;
      usr/share/doc/"$1"/changelog.gz) source=$work/changelog.gz ;;
      usr/share/lintian/overrides/"$1") source=packaging/lintian-overrides ;;
      *) echo "  $1: $file is neither under usr/lib/$multiarch nor from the sources"; ok=1; continue ;;
    esac
    cmp -s "$work/$1/$file" "$source" || { echo "  $1: $file differs from $source"; ok=1; }
  done < <(cd "$work/$1" && find . -type f -printf '%P\n')
  return $ok
}
check "libtolvanex1's shared files" from_sources libtolvanex1
check "libtolvanex-dev's shared files" from_sources libtolvanex-dev

# Depends: each library a program loads, through the package that holds it
# here, but for the library of these packages themselves.
check "libtolvanex1 depends on libc6" grep -qE '(^|, )libc6( |,|$)' <<<"$(field libtolvanex1 Depends)"
depends_on_loaded() {  # package, program
  local depends soname owners ok=0
  depends=" $(field "$1" Depends | sed 's/ ([^)]*)//g; s/,/ /g; s/|/ /g') "
  for soname in $(readelf -d "$2" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [[ $soname == libTolvanex.so.* ]] && continue
    owners=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed 's/: .*//; s/:[a-z0-9]*//g; s/,/ /g' | tr '\n' ' ')
    [ -n "$owners" ] || { echo "  $1: no package here holds $soname"; ok=1; continue; }
    local found=false owner
    for owner in $owners; do has "$depends" "$owner" && found=true; done
    $found || { echo "  $1: $soname is in $owners, not in Depends:$depends"; ok=1; }
  done
  return $ok
}
check "libtolvanex1's Depends" depends_on_loaded libtolvanex1 "$library"
check "tolvanex's Depends" depends_on_loaded tolvanex "$tool"

# pkg-config: plain paths under /usr, so it adds no -I or -L of its own.
pc_dir=$work/libtolvanex-dev/usr/lib/$multiarch/pkgconfig
pc() { PKG_CONFIG_LIBDIR=$pc_dir pkg-config "$@" tolvanex; }
check "tolvanex.pc prefix" [ "$(sed -n 1p "$pc_dir/tolvanex.pc")" = prefix=/usr ]
check "pkg-config libdir, includedir" \
  [ "$(pc --variable=libdir) $(pc --variable=includedir)" = "/usr/lib/$multiarch /usr/include" ]
check "pkg-config --cflags: '$(pc --cflags)'" [ -z "$(pc --cflags)" ]
check "pkg-config --libs: '$(pc --libs)'" [ "$(pc --libs | xargs)" = -lTolvanex ]

echo "debian-habits: $passed passed, $failures failed"
[ "$failures" = 0 ]
