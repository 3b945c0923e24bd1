#!/usr/bin/env bash
# The Debian 13 root's copy of the checkout never writes outside the root:
# a path that was a symlink pointing out of it (absolute, or climbing with
# "..") and is now a folder in the checkout gets a real folder in the copy,
# and the host's files it pointed at stay as they were. Also: a file turned
# folder, a folder turned file, files that went, and build folders kept.
# Runs tools/root-copy.sh in a scratch root (the host's /usr, read-only) by
# chroot, as tools/debian13.sh does. Needs root; skipped (77) otherwise.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
copy_script=$(cd "$(dirname "$0")/../../tools" && pwd)/root-copy.sh
scratch=$(mktemp -d)
trap 'rm -rf --one-file-system "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

outside=$scratch/outside # the host's files, which the copy must not touch
mkdir -p "$outside"
echo host-secret >"$outside/secret"
echo host-conf >"$outside/conf"

root=$scratch/root
mkdir -p "$root/usr" "$root/etc" "$root/tmp"
for l in bin sbin lib lib64; do [ -e "/$l" ] && ln -s "usr/$l" "$root/$l"; done

# copy TREE: the checkout TREE copied into the root as "project".
copy() {
  tar -C "$1" -cf - . | unshare --mount --propagation private bash -euc '
    root=$1 script=$2
    for d in usr etc; do
      mount --bind "/$d" "$root/$d"
      mount -o remount,bind,ro "$root/$d"
    done
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin bash -c "$(cat "$script")" root-copy project
  ' _ "$root" "$copy_script"
}
dest=$root/src/project

# First checkout: links out of the root, a file and a folder that will
# change kind, a file that will go.
first=$scratch/first
mkdir -p "$first/turns-file" "$first/sub"
ln -s "$outside" "$first/conf"
ln -s ../../../../../../../../..$outside "$first/sub/climb"
echo file >"$first/turns-folder"
echo inside >"$first/turns-file/x"
echo gone >"$first/goes"
copy "$first"
mkdir -p "$dest/build/obj"
echo object >"$dest/build/obj/a.o"
[ -L "$dest/conf" ] || fail "the symlink was not copied as one"

# Second checkout: the links are folders now, with files of the same names
# as the host's.
second=$scratch/second
mkdir -p "$second/conf" "$second/sub/climb" "$second/turns-folder"
echo checkout-secret >"$second/conf/secret"
echo checkout-conf >"$second/sub/climb/conf"
echo now-a-folder >"$second/turns-folder/y"
echo now-a-file >"$second/turns-file"
for run in 1 2; do
  copy "$second"
  [ "$(cat "$outside/secret")" = host-secret ] || fail "run $run wrote the host's secret"
  [ "$(cat "$outside/conf")" = host-conf ] || fail "run $run wrote the host's conf"
  [ ! -L "$dest/conf" ] && [ -d "$dest/conf" ] || fail "conf is not a folder"
  [ ! -L "$dest/sub/climb" ] && [ -d "$dest/sub/climb" ] || fail "sub/climb is not a folder"
  [ "$(cat "$dest/conf/secret")" = checkout-secret ] || fail "conf/secret not copied"
  [ "$(cat "$dest/sub/climb/conf")" = checkout-conf ] || fail "sub/climb/conf not copied"
  [ "$(cat "$dest/turns-folder/y")" = now-a-folder ] || fail "file turned folder"
  [ -f "$dest/turns-file" ] && [ "$(cat "$dest/turns-file")" = now-a-file ] || fail "folder turned file"
  [ ! -e "$dest/goes" ] || fail "a file the checkout lost stayed"
  [ "$(cat "$dest/build/obj/a.o")" = object ] || fail "the build folder was not kept"
done
[ -z "$(ls -A "$outside" | grep -v -x -e secret -e conf)" ] || fail "files appeared outside: $(ls -A "$outside")"
echo "root copy: passed"
