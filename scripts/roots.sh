# Brand-new Debian roots for the checks that run the documented commands as
# a new user would, sourced by scripts/fresh_machine.sh and
# scripts/fresh_suite.sh (run as root). Set `who` to the name its messages
# begin with before sourcing.
#   new_root VAR            a new empty folder for a root, removed on exit
#   make_root DIR           a minimal root of this machine's suite and apt sources
#   clone_into DIR          a clean clone of HEAD at DIR/root/tolvanex
#   enter DIR / unmount_all DIR
#                           /proc, /sys and /dev bound into the root, and out again
#   in_root DIR COMMAND [LIMIT]
#                           COMMAND run as root in the root, from the clone
#   doc_block CLONE FILE HEADING LANG N
#                           the Nth LANG block under HEADING in the clone's FILE
#   run_typed DIR WHAT LINES
#                           documented lines run as typed at a root shell
# Every root is unmounted and removed on exit, whatever the status; one that
# keeps a mount is left in place rather than removed through it.

started=$(date +%s)
elapsed() { echo $(($(date +%s) - $1)); }
say() { echo "$who: $*"; }

roots=()
mounts_under() {  # root: its mount points, deepest first
  awk -v prefix="$1/" 'index($5 "/", prefix) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
kill_in() {  # root: every process whose root it is (a lingering wineserver, say)
  local p left want
  want=$(realpath "$1")
  for _ in 1 2 3 4 5; do
    left=0
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$want" ] || continue
      kill -9 "${p#/proc/}" 2>/dev/null || true
      left=1
    done
    [ "$left" = 0 ] && return 0
    sleep 0.2
  done
}
unmount_all() {  # root
  local m
  kill_in "$1"
  for m in $(mounts_under "$1"); do
    umount "$m" 2>/dev/null || umount --lazy "$m" || true
  done
  [ -z "$(mounts_under "$1")" ]
}
# A caller with more to clear on exit sets `on_exit` to a command.
on_exit=
remove_roots() {
  local status=$? r
  for r in "${roots[@]}"; do
    if unmount_all "$r"; then
      rm -rf --one-file-system "$r"
    else
      say "mounts remain below $r; it is left in place" >&2
      status=1
    fi
  done
  [ -z "$on_exit" ] || eval "$on_exit"
  exit "$status"
}
trap remove_roots EXIT
trap 'say "interrupted: what runs in the roots is stopped, and the roots removed" >&2; exit 130' INT
trap 'say "stopped: what runs in the roots is stopped, and the roots removed" >&2; exit 143' TERM

new_root() {  # variable to receive the root's path
  local r
  r=$(mktemp -d "${TMPDIR:-/tmp}/tolvanex-fresh.XXXXXX")
  roots+=("$r")
  printf -v "$1" '%s' "$r"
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

make_root() {  # root
  mmdebstrap --quiet --variant=apt "$suite" "$1" "${sources[@]}"
  # The documented apt-get lines ask before they install more than they
  # name; the person at the keyboard says yes.
  echo 'APT::Get::Assume-Yes "true";' >"$1/etc/apt/apt.conf.d/90yes"
}

commit=$(git rev-parse HEAD)
clone_into() {  # root
  git clone --quiet --no-hardlinks . "$1/root/tolvanex"
  git -C "$1/root/tolvanex" checkout --quiet --detach "$commit"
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
# As root in the root, from the checkout, with a clean environment; stopped
# (status 124) after the limit, a duration as timeout(1) takes, if given.
# It runs as a job of its own that this shell waits for, so that an
# interruption of this shell is handled at once (the roots' clean-up ends
# the job); job control keeps the job's SIGINT and SIGQUIT as they were.
in_root() {  # root, shell command[, limit]
  local limit=() job
  [ -z "${3:-}" ] || limit=(timeout --kill-after=60 "$3")
  set -m
  "${limit[@]}" chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/tolvanex && $2" </dev/null &
  job=$!
  set +m
  wait "$job"
}

# The docs' own text, as committed, so that the check and the docs cannot
# drift apart.
doc_block() {  # clone, file, heading, language, n: the nth block of that language under the heading
  local block
  block=$(awk -v heading="$3" -v fence='```'"$4" -v n="$5" '
    /^```/ { if (!fenced && h && $0 == fence && ++seen == n) b = 1
             else if (fenced && b) exit
             fenced = !fenced; next }
    b { print; next }
    !fenced && /^#+ / { if (h) exit; h = ($0 == heading) }' "$1/$2")
  [ -n "$block" ] || { say "no $4 block $5 under '$3' in $2" >&2; return 1; }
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
