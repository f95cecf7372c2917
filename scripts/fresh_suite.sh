#!/usr/bin/env bash
# Runs the README's test command, as written, in a brand-new Debian root: a
# minimal root made with mmdebstrap (the suite and the apt sources of this
# machine), a clean clone of HEAD in it, the command typed at a root shell
# there. So a package the suite needs and set-up does not install fails
# here, as it would on a new user's machine. The root is removed whether
# the suite passes or fails. Run as root from the checkout; prints its wall
# time and the disk the suite took at its largest.
#   scripts/fresh_suite.sh
# Needs TOLVANEX_FRESH_GB (default 12) GB free where the root is made
# (${TMPDIR:-/tmp}): the root takes about 8 GB at its largest, 4.75 GB of
# it the suite's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "fresh suite: run as root (mmdebstrap, mount, chroot)" >&2; exit 2; }

who="fresh suite"
# shellcheck source=scripts/roots.sh
. scripts/roots.sh

avail() { df --output=avail -k "$1" | tail -n 1 | tr -d ' '; }  # folder: KB free on its file system
budget_gb=${TOLVANEX_FRESH_GB:-12}
place=${TMPDIR:-/tmp}
free_kb=$(avail "$place")
if [ "$free_kb" -lt $((budget_gb * 1024 * 1024)) ]; then
  say "$((free_kb / 1024 / 1024)) GB free in $place, the suite's root needs $budget_gb GB" >&2
  exit 1
fi

new_root root
before_kb=$(avail "$root")
t=$(date +%s)
make_root "$root"
git diff --quiet HEAD || say "the work tree differs from HEAD; the committed $commit is what is tried"
clone_into "$root"
say "a $suite root made in $(elapsed "$t") s"

test_command=$(doc_block "$root/root/tolvanex" README.md '## Tests' sh 1)
enter "$root"
t=$(date +%s)
# The disk the root takes, from the free space of its file system, sampled
# while the suite runs: its peak is told.
peak_file=$(mktemp)
on_exit='kill "$sampler" 2>/dev/null || true; rm -f "$peak_file"'
(
  least=$before_kb
  while sleep 5; do
    now=$(avail "$root") || continue
    [ "$now" -lt "$least" ] && least=$now && echo $((before_kb - least)) >"$peak_file"
  done
) &
sampler=$!
say "the README's test command: $test_command"
# A suite that hangs is stopped, and told, after TOLVANEX_FRESH_MINUTES.
minutes=${TOLVANEX_FRESH_MINUTES:-45}
status=0
in_root "$root" "$(typed "$test_command")" "${minutes}m" || status=$?
[ "$status" != 124 ] || say "the README's test command did not end within $minutes minutes" >&2
kill "$sampler" 2>/dev/null || true
peak=$(cat "$peak_file" 2>/dev/null || true)
say "disk: the root's file system lost $(((${peak:-0} + 1023) / 1024)) MB at the most while the suite ran; the root holds $(($(du -sxk "$root" | cut -f1) / 1024)) MB at its end"
if [ "$status" != 0 ]; then
  say "the README's test command failed in the root (status $status) after $(elapsed "$t") s" >&2
  exit "$status"
fi
say "the README's test command passed in the root in $(elapsed "$t") s"
say "done in $(elapsed "$started") s"
