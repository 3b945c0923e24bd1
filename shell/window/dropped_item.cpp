/*
 * Tells what a dropped path is from the file type in its own inode, and lets only files and
 * folders through to the page.
 */
#include "shell/window/dropped_item.h"

#include <sys/stat.h>

namespace kv::drop {

ItemKind item_kind(const std::string& path) {
  struct stat st = {};
  // lstat describes a link itself, where stat would follow it; an empty path and any failure count
  // as missing.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return ItemKind::kMissing;
  if (S_ISREG(st.st_mode)) return ItemKind::kFile;
  if (S_ISDIR(st.st_mode)) return ItemKind::kFolder;
  if (S_ISLNK(st.st_mode)) return ItemKind::kSymlink;
  if (S_ISFIFO(st.st_mode)) return ItemKind::kPipe;
  if (S_ISSOCK(st.st_mode)) return ItemKind::kSocket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return ItemKind::kDevice;
  return ItemKind::kMissing;
}

bool handed_to_page(ItemKind kind) {
  return kind == ItemKind::kFile || kind == ItemKind::kFolder;
}

}  // namespace kv::drop
