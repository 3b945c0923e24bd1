#!/usr/bin/env bash
# Runs a command on Debian 13 (trixie) in a root of its own, made with
# debootstrap the first time and kept for later runs once it is checked.
#   bash tools/debian13.sh                 the README's test command there
#   bash tools/debian13.sh COMMAND...      COMMAND in the checkout's copy there
#   bash tools/debian13.sh --make-root     only make (or check) the root
# The checkout (its tracked and untracked files, uncommitted edits included)
# is copied to /src/<folder name> inside the root; its build folders there are
# kept between runs, so a second run builds only what changed.
#   KV_DEBIAN13_ROOT   where the root lives (/var/cache/kestrovane/debian13)
#   KV_DEBIAN13_MIRROR Debian's mirror (http://deb.debian.org/debian)
# Needs root (mounts, chroot, namespaces), and so nothing it does may reach
# outside the root, whatever the checkout holds and however the script ends:
# - every mount, debootstrap's own included, is made in a mount namespace of
#   the command's own, so it is gone when the command ends, however it ends;
# - the checkout is copied from inside the root (chroot), where a symlink
#   cannot point out of it; nothing is mounted there while it is copied;
# - a folder is removed only on its own file system (--one-file-system),
#   after unmounting whatever an older version of this script left on it;
# - the root's /dev holds only the usual devices, and /sys is read-only.
# The command runs in a network namespace of its own: the stand-in's fixed
# port and the X display never meet the host's. Only the package set-up
# before it uses the host's network.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(pwd)

root=${KV_DEBIAN13_ROOT:-/var/cache/kestrovane/debian13}
mirror=${KV_DEBIAN13_MIRROR:-http://deb.debian.org/debian}
stamp=$root/.kestrovane-root
name=$(basename "$tree")

[ "$(id -u)" -eq 0 ] || {
  echo "debian13: needs root (mounts and chroot)" >&2
  exit 1
}
for tool in debootstrap unshare setpriv chroot flock ip findmnt; do
  command -v "$tool" >/dev/null || {
    echo "debian13: $tool missing (apt-get install debootstrap util-linux iproute2)" >&2
    exit 1
  }
done

# Runs "$@" in new mount and PID namespaces. Stopping this script alone (a CI
# runner that signals its top process, or SIGKILL) must not leave them
# running: unshare gets SIGKILL when the script ends (--pdeathsig; it ignores
# SIGTERM and SIGINT while it waits), and when unshare ends the namespace's
# first process gets SIGKILL (--kill-child), which ends every process in it
# and so every mount made there.
isolated() {
  setpriv --pdeathsig KILL unshare --mount --pid --fork --kill-child --propagation private "$@"
}

# Unmounts whatever is mounted on or under $1 in this namespace (left by an
# older version of this script, killed while debootstrap ran), deepest first.
unmount_under() {
  local dir
  dir=$(realpath -m "$1")
  awk -v d="$dir" '{ p = $5; gsub(/\\040/, " ", p); if (p == d || index(p, d "/") == 1) print p }' \
    /proc/self/mountinfo | sort -r | while IFS= read -r m; do
    umount -l "$m" || true
  done
}

# Removes a folder on its own file system only: a mount inside it is never
# crossed, even one that appears while it is removed.
remove_tree() {
  unmount_under "$1"
  rm -rf --one-file-system "$1"
}

# A kept root is used when debootstrap finished it (the stamp is written last)
# and it is Debian 13; anything else is made again from scratch. Its package
# database is checked, and mended, before each run (see `packages` below):
# other runs may be installing into it at this very moment, so a root in use
# is never thrown away.
root_ok() {
  [ -f "$stamp" ] && grep -q '^VERSION_ID="13"' "$root/etc/os-release" 2>/dev/null
}

make_root() {
  echo "debian13: making the root in $root"
  remove_tree "$root.new"
  mkdir -p "$(dirname "$root")"
  # debootstrap mounts proc and sysfs into the new root: in a namespace of
  # their own they cannot outlive it.
  isolated debootstrap --variant=minbase trixie "$root.new" "$mirror" >"$root.new.log" 2>&1 || {
    tail -20 "$root.new.log" >&2
    echo "debian13: debootstrap failed" >&2
    exit 1
  }
  rm -f "$root.new/etc/apt/sources.list"
  cat >"$root.new/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: ${mirror%/debian}/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  # Services must not start inside the root while packages install.
  printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
  chmod +x "$root.new/usr/sbin/policy-rc.d"
  date -u +%FT%TZ >"$root.new/.kestrovane-root"
  remove_tree "$root"
  rm -f "$root.new.log"
  mv "$root.new" "$root"
}

# enter NET COMMAND: runs COMMAND by bash in the tree's copy inside the root.
# NET=net gives it a network namespace with only a loopback device.
enter() {
  local net=$1 flags=()
  shift
  [ "$net" = net ] && flags+=(--net)
  isolated "${flags[@]}" bash -euc '
    root=$1 net=$2 name=$3 cmd=$4
    [ "$net" = net ] && ip link set lo up
    # WebKit sandbox (bubblewrap) needs / to be a mount point.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    # /sys read-only, each of its mounts.
    mount --rbind /sys "$root/sys"
    findmnt -R -n -r -o TARGET "$root/sys" | while read -r m; do
      mount -o remount,bind,ro "$(printf "%b" "$m")"
    done
    # /dev with only the usual devices, the host'"'"'s bound one by one.
    mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
    for d in null zero full random urandom tty fuse; do
      [ -c "/dev/$d" ] || continue
      : >"$root/dev/$d"
      mount --bind "/dev/$d" "$root/dev/$d"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/run"
    # Written from inside the root, so that a symlink there stays inside.
    chroot "$root" /bin/sh -c "rm -f /etc/resolv.conf && cat >/etc/resolv.conf" </etc/resolv.conf
    exec chroot "$root" /usr/bin/env -i \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" KV_JOBS="${KV_JOBS:-}" \
      bash -c "cd \"/src/\$1\" && eval \"\$2\"" _ "$name" "$cmd"
  ' _ "$root" "$net" "$name" "$*"
}

# Two first runs at once must not both make the root.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
root_ok || make_root
# Nothing is mounted in the root outside a run's own namespace; whatever an
# older version of this script left there goes before anything is written.
unmount_under "$root"
exec 9>&-
[ "${1:-}" = --make-root ] && exit 0

# Runs from one checkout share its copy and build folders: a second one waits
# for the first rather than change the files under it.
# The lock lives beside the root, not in it: a path inside the root may be a
# symlink that something run there left, and the host never writes through
# one.
exec 8>"$root.$name.lock"
flock -n 8 || {
  echo "debian13: waiting for another run from $name to end"
  flock 8
}

# The copy: the checkout's files as they are now, handed as a tar stream to
# tools/root-copy.sh, which runs inside the root.
git ls-files -z --cached --others --exclude-standard |
  (while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) |
  tar --null -T - -cf - |
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "$(cat tools/root-copy.sh)" root-copy "$name"

# A package run that was cut off (a set-up stopped halfway) leaves packages
# half configured, and apt refuses to go on until dpkg finishes them. While
# another run installs, dpkg's lock is held: wait for it, then look again.
packages=$(
  cat <<'EOF'
for _ in $(seq 900); do
  [ -z "$(dpkg --audit 2>&1)" ] && break
  if out=$(dpkg --configure -a 2>&1); then
    [ -z "$(dpkg --audit 2>&1)" ] && break
    out=$(dpkg --audit 2>&1)
  fi
  case $out in
  *"locked by another process"*) sleep 1 ;;
  *)
    printf 'debian13: the root has broken packages:\n%s\n' "$out" >&2
    exit 1
    ;;
  esac
done
bash tools/setup-debian.sh
EOF
)
# Packages need the host's network; bash and apt are all the minimal root has.
enter host "$packages"

if [ $# -eq 0 ]; then
  set -- bash tools/test.sh
fi
enter net "$*"
