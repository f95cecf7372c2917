#!/usr/bin/env bash
# Proves the README's quick start on a brand-new machine: makes a minimal
# Debian root with mmdebstrap (the suite and the apt sources of this
# machine), copies a clean clone of HEAD into it and runs the quick-start
# command exactly as the README writes it; the report it leaves must equal
# the README's sample report. Then, in a second brand-new root with only
# cmake, ninja and g++ installed, configures, builds and installs the
# library alone. In a third, installs the three Debian packages of the
# checkout's package workflow with apt-get, runs the tool and builds a C
# consumer against them with pkg-config and with find_package; those
# packages are made in a fourth brand-new root, with only what
# `scripts/setup.sh --package` installs. Run as root from the checkout;
# prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "fresh machine: run as root (mmdebstrap, mount, chroot)" >&2; exit 2; }

started=$(date +%s)
elapsed() { echo $(($(date +%s) - $1)); }
say() { echo "fresh machine: $*"; }

sample_report=  # made below, removed on exit
# Everything mounted below a root is unmounted before the root is removed;
# a root that keeps a mount is left in place rather than removed through it.
roots=()
mounts_under() {  # root: its mount points, deepest first
  awk -v prefix="$1/" 'index($5 "/", prefix) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
unmount_all() {  # root
  local m
  for m in $(mounts_under "$1"); do
    umount "$m" 2>/dev/null || umount --lazy "$m" || true
  done
  [ -z "$(mounts_under "$1")" ]
}
cleanup() {
  local status=$? r
  for r in "${roots[@]}"; do
    if unmount_all "$r"; then
      rm -rf --one-file-system "$r"
    else
      say "mounts remain below $r; it is left in place" >&2
      status=1
    fi
  done
  [ -z "$sample_report" ] || rm -f "$sample_report"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

new_root() {  # variable to receive the root's path
  local r
  r=$(mktemp -d "${TMPDIR:-/tmp}/tolvanex-fresh.XXXXXX")
  roots+=("$r")
  printf -v "$1" '%s' "$r"
}
enter() {  # root: binds /proc, /sys and /dev (with /dev/pts and /dev/shm) into it
  # As slaves: no mount or unmount below the root reaches the machine's own.
  mount --bind /proc "$1/proc"
  mount --make-slave "$1/proc"
  mount --bind /sys "$1/sys"
  mount --make-slave "$1/sys"
  mount --rbind /dev "$1/dev"
  mount --make-rslave "$1/dev"
  [ -e "$1/etc/resolv.conf" ] || cp -L /etc/resolv.conf "$1/etc/resolv.conf"
}
in_root() {  # root, shell command: run as root in the root, from the checkout, with a clean environment
  chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/tolvanex && $2" </dev/null
}

# The machine's own suite and apt sources.
# shellcheck disable=SC1091
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")
sources=()
if [ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb' /etc/apt/sources.list; then
  sources+=(/etc/apt/sources.list)
fi
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { say "no apt sources in /etc/apt" >&2; exit 1; }

new_root quick_root
t=$(date +%s)
mmdebstrap --quiet --variant=apt "$suite" "$quick_root" "${sources[@]}"
new_root library_root
cp -a "$quick_root/." "$library_root/"
new_root packages_root
cp -a "$quick_root/." "$packages_root/"
new_root build_root
cp -a "$quick_root/." "$build_root/"
say "four $suite roots made in $(elapsed "$t") s"

commit=$(git rev-parse HEAD)
git diff --quiet HEAD || say "the work tree differs from HEAD; the committed $commit is what is tried"
for r in "$quick_root" "$library_root" "$packages_root" "$build_root"; do
  git clone --quiet --no-hardlinks . "$r/root/tolvanex"
  git -C "$r/root/tolvanex" checkout --quiet --detach "$commit"
done

# The README's own text, as committed, so that the check and the README
# cannot drift apart: the first sh block of the quick start, and the sample
# report.
quick_start=$(awk '/^## Quick start/ { q = 1; next }
                   q && /^## / { exit }
                   q && /^```sh$/ { b = 1; next }
                   b && /^```$/ { exit }
                   b { print }' "$quick_root/root/tolvanex/README.md")
[ -n "$quick_start" ] || { say "no quick-start command in README.md" >&2; exit 1; }
sample_report=$(mktemp)
awk '/The report for the sample file:$/ { f = 1; next }
     f && /^```/ { if (b) exit; b = 1; next }
     f && b { print }' "$quick_root/root/tolvanex/README.md" >"$sample_report"
[ -s "$sample_report" ] || { say "no sample report in README.md" >&2; exit 1; }

say "quick start: $quick_start"
t=$(date +%s)
enter "$quick_root"
in_root "$quick_root" "$quick_start"
quick_seconds=$(elapsed "$t")
report="$quick_root/root/tolvanex/report.txt"
[ -f "$report" ] || { say "the quick start wrote no report.txt" >&2; exit 1; }
if ! cmp -s "$report" "$sample_report"; then
  say "report.txt differs from the README's sample report:" >&2
  diff "$sample_report" "$report" >&2 || true
  exit 1
fi
unmount_all "$quick_root"
say "quick start wrote the README's report in $quick_seconds s"

t=$(date +%s)
enter "$library_root"
in_root "$library_root" '
  set -euo pipefail
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends cmake ninja-build g++ >/dev/null
  cmake -S . -B build/library -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOLVANEX_BUILD_TOOL=OFF -DTOLVANEX_BUILD_TESTS=OFF >/dev/null
  cmake --build build/library >/dev/null
  DESTDIR=$PWD/build/staged cmake --install build/library >/dev/null
  for f in include/tolvanex/tolvanex.h lib/libTolvanex.so.1 lib/cmake/Tolvanex/TolvanexConfig.cmake \
           lib/pkgconfig/tolvanex.pc; do
    [ -e "build/staged/usr/local/$f" ] || { echo "not installed: $f" >&2; exit 1; }
  done
  if dpkg -s libcli11-dev >/dev/null 2>&1 || dpkg -s libgtest-dev >/dev/null 2>&1; then
    echo "the root holds CLI11 or GoogleTest" >&2; exit 1
  fi'
unmount_all "$library_root"
say "library-only build and install with only cmake, ninja and g++ in $(elapsed "$t") s"

# The packages made as the README says, with only what the setup installs.
t=$(date +%s)
enter "$build_root"
in_root "$build_root" 'scripts/setup.sh --package >/dev/null && cmake --workflow --preset package >/dev/null'
unmount_all "$build_root"
say "scripts/setup.sh --package and the package workflow made the packages in $(elapsed "$t") s"

# The packages as a user takes them: apt-get install ./...deb.
t=$(date +%s)
version=$(sed -n 's/^project(Tolvanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
mkdir "$packages_root/root/debs"
for name in libtolvanex1 libtolvanex-dev tolvanex; do
  deb="$build_root/root/tolvanex/build/package/${name}_${version}_$arch.deb"
  [ -f "$deb" ] || { say "the package workflow made no ${deb##*/}" >&2; exit 1; }
  cp "$deb" "$packages_root/root/debs/"
done
cp "$sample_report" "$packages_root/root/expected.txt"
enter "$packages_root"
in_root "$packages_root" '
  set -euo pipefail
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends /root/debs/*.deb \
    gcc libc6-dev cmake ninja-build pkgconf >/dev/null
  fail() { echo "$1" >&2; exit 1; }
  tolvanex examples/silence.mp3 tool.txt >/dev/null
  cmp -s tool.txt /root/expected.txt || fail "the packaged tool wrote another report"
  cc -std=c11 -Wall -Werror -o pc-consumer tests/packaging/consumer/consumer.c $(pkg-config --cflags --libs tolvanex)
  ./pc-consumer examples/silence.mp3 pc.txt >/dev/null
  cmp -s pc.txt /root/expected.txt || fail "the pkg-config consumer wrote another report"
  cmake -S tests/packaging/consumer -B build/consumer -G Ninja >/dev/null
  cmake --build build/consumer >/dev/null
  build/consumer/consumer examples/silence.mp3 cmake.txt >/dev/null
  cmp -s cmake.txt /root/expected.txt || fail "the find_package consumer wrote another report"'
unmount_all "$packages_root"
say "the three packages installed with apt-get, the tool and two consumers in $(elapsed "$t") s"
say "done in $(elapsed "$started") s"
