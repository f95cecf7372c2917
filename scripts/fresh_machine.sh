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
# The documented apt-get lines ask before they install more than they name;
# the person at the keyboard says yes.
echo 'APT::Get::Assume-Yes "true";' >"$quick_root/etc/apt/apt.conf.d/90yes"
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

# The docs' own text, as committed, so that the check and the docs cannot
# drift apart.
doc_block() {  # file, heading, language, n: the nth block of that language under the heading
  local block
  block=$(awk -v heading="$2" -v fence='```'"$3" -v n="$4" '
    /^```/ { if (!fenced && h && $0 == fence && ++seen == n) b = 1
             else if (fenced && b) exit
             fenced = !fenced; next }
    b { print; next }
    !fenced && /^#+ / { if (h) exit; h = ($0 == heading) }' "$quick_root/root/tolvanex/$1")
  [ -n "$block" ] || { say "no $3 block $4 under '$2' in $1" >&2; return 1; }
  printf '%s\n' "$block"
}
# Documented lines as a root shell runs them typed one by one: each as
# written, stopping at the first that fails. Root needs no sudo, and a
# brand-new root has none; with no terminal, debconf asks nothing.
typed() {  # lines: the script that runs them so
  printf '%s\n' 'sudo() { "$@"; }' 'export DEBIAN_FRONTEND=noninteractive'
  awk '{ print }
       !/\\$/ { printf "s=$?; [ $s = 0 ] || { echo \"the documented line ending on line %d of its block failed: status $s\" >&2; exit $s; }\n", NR }' <<<"$1"
}
run_typed() {  # root, what, lines: typed in the root, the output in its /root/typed.log, shown if a line fails
  say "$2:"
  sed 's/^/    /' <<<"$3"
  if ! in_root "$1" "$(typed "$3")" >"$1/root/typed.log" 2>&1; then
    tail -n 30 "$1/root/typed.log" >&2
    say "$2 failed" >&2
    exit 1
  fi
}
quick_start=$(doc_block README.md '## Quick start' sh 1)
readme_run=$(doc_block README.md '## Quick start' sh 2)
prefix_install=$(doc_block docs/packages.md '## From source, into any prefix' sh 1)
library_alone=$(doc_block docs/packages.md '## The library alone' sh 1)
debian_packages=$(doc_block docs/packages.md '## Debian packages' sh 1)
c_program=$(doc_block docs/packages.md '## A C program' c 1)
c_program_build=$(doc_block docs/packages.md '## A C program' sh 1)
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
