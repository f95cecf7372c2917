#!/usr/bin/env bash
# Proves the documented commands on brand-new machines: makes a minimal
# Debian root with mmdebstrap (the suite and the apt sources of this
# machine), copies a clean clone of HEAD into it and runs the README's quick
# start, then its lines that run the tool, install it and read its man page,
# then docs/packages.md's install into a prefix; the report the quick start
# leaves must equal the README's sample report. Every documented line is
# read from the clone's README.md or docs/packages.md and run as written,
# one after another as at a root shell, stopping at the first that fails.
# In a second brand-new root with only cmake, ninja and g++ installed,
# builds and installs the library alone as docs/packages.md says. In a
# third, docs/packages.md's package workflow makes the three Debian packages
# with only what `scripts/setup.sh --package` installs, and installs them;
# a fourth installs those packages as docs/packages.md says, builds and runs
# its C program, runs the tool and builds a C consumer against them with
# pkg-config and with find_package. Run as root from the checkout; prints
# its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "fresh machine: run as root (mmdebstrap, mount, chroot)" >&2; exit 2; }

who="fresh machine"
# shellcheck source=scripts/roots.sh
. scripts/roots.sh

sample_report=  # made below, removed on exit
on_exit='[ -z "$sample_report" ] || rm -f "$sample_report"'

new_root quick_root
t=$(date +%s)
make_root "$quick_root"
new_root library_root
cp -a "$quick_root/." "$library_root/"
new_root packages_root
cp -a "$quick_root/." "$packages_root/"
new_root build_root
cp -a "$quick_root/." "$build_root/"
say "four $suite roots made in $(elapsed "$t") s"

git diff --quiet HEAD || say "the work tree differs from HEAD; the committed $commit is what is tried"
for r in "$quick_root" "$library_root" "$packages_root" "$build_root"; do
  clone_into "$r"
done
clone="$quick_root/root/tolvanex"
quick_start=$(doc_block "$clone" README.md '## Quick start' sh 1)
readme_run=$(doc_block "$clone" README.md '## Quick start' sh 2)
prefix_install=$(doc_block "$clone" docs/packages.md '## From source, into any prefix' sh 1)
library_alone=$(doc_block "$clone" docs/packages.md '## The library alone' sh 1)
debian_packages=$(doc_block "$clone" docs/packages.md '## Debian packages' sh 1)
c_program=$(doc_block "$clone" docs/packages.md '## A C program' c 1)
c_program_build=$(doc_block "$clone" docs/packages.md '## A C program' sh 1)
sample_report=$(mktemp)
awk '/The report for the sample file:$/ { f = 1; next }
     f && /^```/ { if (b) exit; b = 1; next }
     f && b { print }' "$quick_root/root/tolvanex/README.md" >"$sample_report"
[ -s "$sample_report" ] || { say "no sample report in README.md" >&2; exit 1; }

say "quick start: $quick_start"
t=$(date +%s)
enter "$quick_root"
in_root "$quick_root" "$(typed "$quick_start")"
quick_seconds=$(elapsed "$t")
report="$quick_root/root/tolvanex/report.txt"
[ -f "$report" ] || { say "the quick start wrote no report.txt" >&2; exit 1; }
if ! cmp -s "$report" "$sample_report"; then
  say "report.txt differs from the README's sample report:" >&2
  diff "$sample_report" "$report" >&2 || true
  exit 1
fi
say "quick start wrote the README's report in $quick_seconds s"

t=$(date +%s)
run_typed "$quick_root" "README.md, running the tool, its install and its man page" "$readme_run"
grep -q '^EXIT STATUS' "$quick_root/root/typed.log" || { say "man printed no tolvanex(1)" >&2; exit 1; }
[ -x "$quick_root/root/.local/bin/tolvanex" ] || { say "nothing installed into ~/.local" >&2; exit 1; }
run_typed "$quick_root" "docs/packages.md, an install into a prefix" "$prefix_install"
unmount_all "$quick_root"
say "the README's and docs/packages.md's lines after the quick start in $(elapsed "$t") s"

t=$(date +%s)
enter "$library_root"
in_root "$library_root" '
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends cmake ninja-build g++ >/dev/null'
run_typed "$library_root" "docs/packages.md, the library alone" "$library_alone"
in_root "$library_root" '
  set -euo pipefail
  for f in include/tolvanex/tolvanex.h lib/libTolvanex.so.1 lib/cmake/Tolvanex/TolvanexConfig.cmake \
           lib/pkgconfig/tolvanex.pc; do
    [ -e "/usr/local/$f" ] || { echo "not installed: $f" >&2; exit 1; }
  done
  if dpkg -s libcli11-dev >/dev/null 2>&1 || dpkg -s libgtest-dev >/dev/null 2>&1; then
    echo "the root holds CLI11 or GoogleTest" >&2; exit 1
  fi'
unmount_all "$library_root"
say "library-only build and install with only cmake, ninja and g++ in $(elapsed "$t") s"

# The packages made and installed as docs/packages.md says, with only what
# the setup installs.
t=$(date +%s)
enter "$build_root"
run_typed "$build_root" "docs/packages.md, the Debian packages" "$debian_packages"
unmount_all "$build_root"
say "scripts/setup.sh --package and the package workflow made and installed the packages in $(elapsed "$t") s"

# The packages as a user takes them to another brand-new machine: installed
# and built against as docs/packages.md says.
t=$(date +%s)
version=$(sed -n 's/^project(Tolvanex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
mkdir -p "$packages_root/root/tolvanex/build/package"
for name in libtolvanex1 libtolvanex-dev tolvanex; do
  deb="$build_root/root/tolvanex/build/package/${name}_${version}_$arch.deb"
  [ -f "$deb" ] || { say "the package workflow made no ${deb##*/}" >&2; exit 1; }
  cp "$deb" "$packages_root/root/tolvanex/build/package/"
done
cp "$sample_report" "$packages_root/root/expected.txt"
printf '%s\n' "$c_program" >"$packages_root/root/tolvanex/app.c"
cp "$packages_root/root/tolvanex/examples/silence.mp3" "$packages_root/root/tolvanex/song.mp3"
enter "$packages_root"
run_typed "$packages_root" "docs/packages.md, the Debian packages installed" \
  "$(awk '/^sudo apt-get install/ { f = 1 } f' <<<"$debian_packages")"
run_typed "$packages_root" "docs/packages.md, a C program" "$c_program_build"
in_root "$packages_root" '
  set -euo pipefail
  fail() { echo "$1" >&2; exit 1; }
  ./app >/dev/null || fail "the documented C program failed"
  [ -s song.txt ] || fail "the documented C program wrote no report"
  DEBIAN_FRONTEND=noninteractive apt-get install -qq -y --no-install-recommends cmake ninja-build >/dev/null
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
say "the three packages installed with apt-get, the documented C program, the tool and two consumers in $(elapsed "$t") s"
say "done in $(elapsed "$started") s"
