#!/usr/bin/env bash
# Runs a command on Debian 13 (trixie) in a root of its own, made with
# debootstrap the first time and kept for later runs once it is checked.
#   bash tools/debian13.sh                 the README's test command there
#   bash tools/debian13.sh COMMAND...      COMMAND in the checkout's copy there
# The checkout (its tracked and untracked files, uncommitted edits included)
# is copied to /src/<folder name> inside the root; its build folders there are
# kept between runs, so a second run builds only what changed.
#   KV_DEBIAN13_ROOT   where the root lives (/var/cache/kestrovane/debian13)
#   KV_DEBIAN13_MIRROR Debian's mirror (http://deb.debian.org/debian)
# Needs root (mounts, chroot, namespaces). Everything runs in new mount and
# PID namespaces, so every mount and every process made inside is gone when the
# command ends, however it ends. The command runs in a network namespace of
# its own: the stand-in's fixed port and the X display never meet the host's.
# Only the package set-up before it uses the host's network.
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
for tool in debootstrap unshare setpriv chroot flock ip; do
  command -v "$tool" >/dev/null || {
    echo "debian13: $tool missing (apt-get install debootstrap util-linux iproute2)" >&2
    exit 1
  }
done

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
  rm -rf "$root.new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase trixie "$root.new" "$mirror" >"$root.new.log" 2>&1 || {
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
  rm -rf "$root" "$root.new.log"
  mv "$root.new" "$root"
}

# enter NET COMMAND: runs COMMAND by bash in the tree's copy inside the root.
# NET=net gives it a network namespace with only a loopback device.
enter() {
  local net=$1
  shift
  # Stopping this script alone (a CI runner that signals its top process)
  # must not leave the namespace running: unshare gets SIGKILL when the
  # script ends (--pdeathsig; it ignores SIGTERM and SIGINT while it waits),
  # and when unshare ends the namespace's first process gets SIGKILL
  # (--kill-child), which ends every process in it.
  local flags=(--mount --pid --fork --kill-child --propagation private)
  [ "$net" = net ] && flags+=(--net)
  setpriv --pdeathsig KILL unshare "${flags[@]}" bash -euc '
    root=$1 net=$2 name=$3 cmd=$4
    [ "$net" = net ] && ip link set lo up
    # WebKit sandbox (bubblewrap) needs / to be a mount point.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/run"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" KV_JOBS="${KV_JOBS:-}" \
      bash -c "cd /src/$name && $cmd"
  ' _ "$root" "$net" "$name" "$*"
}

# Two first runs at once must not both make the root.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
root_ok || make_root
exec 9>&-

# Runs from one checkout share its copy and build folders: a second one waits
# for the first rather than change the files under it.
dest=$root/src/$name
mkdir -p "$dest"
exec 8>"$root/src/.$name.lock"
flock -n 8 || {
  echo "debian13: waiting for another run from $name to end"
  flock 8
}

# The copy: the checkout's files as they are now, build folders kept. A file
# whose content changed is written anew and so gets the copy's time: a kept
# build that ran after the edit but from an older copy must still see it as
# newer than its objects. Unchanged files keep theirs, so nothing else rebuilds.
stage=$(mktemp -d "$root/src/.$name.copy.XXXXXX")
trap 'rm -rf "$stage"' EXIT
git ls-files -z --cached --others --exclude-standard |
  (while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) |
  tar --null -T - -cf - | tar -xf - -C "$stage"
(cd "$dest" && find . -path './build*' -prune -o ! -type d -print0) |
  while IFS= read -r -d '' f; do
    [ -e "$stage/$f" ] || [ -L "$stage/$f" ] || rm -f "$dest/$f"
  done
find "$dest" -mindepth 1 -type d -empty ! -path "$dest/build*" -delete
(cd "$stage" && find . ! -type d -print0) |
  while IFS= read -r -d '' f; do
    if [ -L "$stage/$f" ] || [ -L "$dest/$f" ] || ! cmp -s "$stage/$f" "$dest/$f"; then
      mkdir -p "$(dirname "$dest/$f")"
      rm -f "$dest/$f"
      cp -P --preserve=mode "$stage/$f" "$dest/$f"
    fi
  done
rm -rf "$stage"
trap - EXIT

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
