#!/usr/bin/env bash
# tools/debian13.sh killed with SIGKILL while debootstrap runs leaves no
# mount behind, and the next run makes the root: debootstrap's mounts live in
# a namespace that dies with the script. A mount that an older version of
# the script left in the half-made root is unmounted, never removed through.
# A stand-in debootstrap (first on PATH) mounts proc and a tmpfs into its
# target as the real one does, then waits to be killed or finishes a tiny
# root. Needs root; skipped (77) otherwise.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
# What the tool needs besides debootstrap, which is stood in for here (a
# Debian 13 root itself has no ip, and the tool runs on the host).
for t in unshare setpriv chroot flock ip findmnt; do
  command -v "$t" >/dev/null || { echo "needs $t"; exit 77; }
done
tool=$(cd "$(dirname "$0")/../../tools" && pwd)/debian13.sh
scratch=$(mktemp -d)
cleanup() {
  awk -v d="$scratch" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r m; do umount -l "$m"; done
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/bin"
cat >"$scratch/bin/debootstrap" <<'FAKE'
#!/bin/bash
set -e
target=$3
mkdir -p "$target/proc" "$target/sys" "$target/etc/apt/sources.list.d" "$target/usr/sbin"
mount -t proc proc "$target/proc"
mount -t tmpfs tmpfs "$target/sys"
echo mounted >"$KV_FAKE_MARK"
if [ "$KV_FAKE_MODE" = hang ]; then sleep 600; fi
echo 'VERSION_ID="13"' >"$target/etc/os-release"
umount "$target/proc" "$target/sys"
FAKE
chmod +x "$scratch/bin/debootstrap"

root=$scratch/var/debian13
mounts_under() { awk -v d="$scratch" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo; }
export KV_FAKE_MARK=$scratch/mark KV_DEBIAN13_ROOT=$root PATH="$scratch/bin:$PATH"

# Killed while debootstrap holds its mounts.
KV_FAKE_MODE=hang bash "$tool" --make-root >"$scratch/log" 2>&1 &
pid=$!  # the script itself, as a CI runner would kill it
for _ in $(seq 200); do [ -f "$scratch/mark" ] && break; sleep 0.1; done
[ -f "$scratch/mark" ] || fail "the stand-in debootstrap never ran: $(cat "$scratch/log")"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
for _ in $(seq 100); do pgrep -f "$scratch/bin/debootstrap" >/dev/null || break; sleep 0.1; done
pgrep -f "$scratch/bin/debootstrap" >/dev/null && fail "debootstrap outlived the script"
[ -z "$(mounts_under)" ] || fail "mounts left: $(mounts_under)"
[ -d "$root.new" ] || fail "the half-made root is not there to test the next run on"

# An older version's leftover: a live mount inside the half-made root, with a
# file on it that removing the root must not reach.
mount -t tmpfs tmpfs "$root.new/proc"
echo keep >"$root.new/proc/on-the-mount"
rm -f "$scratch/mark"
KV_FAKE_MODE=finish bash "$tool" --make-root >"$scratch/log" 2>&1 || fail "the next run failed: $(cat "$scratch/log")"
grep -q '^VERSION_ID="13"' "$root/etc/os-release" || fail "no root made"
[ -f "$root/.kestrovane-root" ] || fail "no stamp"
[ ! -e "$root.new" ] || fail "the half-made root stayed"
[ -z "$(mounts_under)" ] || fail "mounts left after the second run: $(mounts_under)"
echo "debian13 kill: passed"
