#!/usr/bin/env bash
# Makes /src/NAME match the tar stream on standard input, keeping its build
# folders (build*). tools/debian13.sh runs it inside the Debian 13 root, by
# chroot, with nothing mounted there: a symlink in the copy, whatever it
# points at, then resolves inside the root and cannot reach the host's files.
#   bash root-copy.sh NAME < checkout.tar
# A file whose content changed is written anew and so gets the copy's time: a
# kept build that ran after the edit but from an older copy must still see it
# as newer than its objects. Unchanged files keep theirs, so nothing else
# rebuilds.
set -euo pipefail
name=$1
case $name in
'' | . | .. | */*)
  echo "root-copy: unusable folder name: $name" >&2
  exit 1
  ;;
esac
dest=/src/$name
mkdir -p /src
[ -L "$dest" ] && rm -f "$dest"
mkdir -p "$dest"
stage=$(mktemp -d "/src/.$name.copy.XXXXXX")
trap 'rm -rf --one-file-system "$stage"' EXIT
tar -xf - -C "$stage"

# What the checkout no longer has goes. find does not follow symlinks, so
# this stays inside the copy.
(cd "$dest" && find . -path './build*' -prune -o ! -type d -print0) |
  while IFS= read -r -d '' f; do
    [ -e "$stage/$f" ] || [ -L "$stage/$f" ] || rm -f "$dest/$f"
  done
find "$dest" -mindepth 1 -type d -empty ! -path "$dest/build*" -delete

# Folders first, parents before children: whatever stands where the
# checkout has a folder (a symlink left from when the path was one, or a
# file) is replaced by a real folder, so that no later path runs through a
# symlink.
(cd "$stage" && find . -mindepth 1 -type d -print0) |
  while IFS= read -r -d '' d; do
    if [ -L "$dest/$d" ] || { [ -e "$dest/$d" ] && [ ! -d "$dest/$d" ]; }; then
      rm -f "$dest/$d"
    fi
    mkdir -p "$dest/$d"
  done

(cd "$stage" && find . ! -type d -print0) |
  while IFS= read -r -d '' f; do
    if [ -d "$dest/$f" ] && [ ! -L "$dest/$f" ]; then
      rm -rf --one-file-system "${dest:?}/$f"
    elif [ ! -L "$stage/$f" ] && [ ! -L "$dest/$f" ] && cmp -s "$stage/$f" "$dest/$f"; then
      continue
    fi
    rm -f "$dest/$f"
    cp -P --preserve=mode "$stage/$f" "$dest/$f"
  done
