// What a dropped item is, and whether the page gets it as a file. A drop
// hands the page paths that the engine opens again when the page reads
// them, so only what can be read to its end without waiting, and only
// the item the user saw, goes: a regular file, and a folder, which a
// browser also hands over as a file that fails to read. A link is not
// followed (what it points to is not what was dropped), and a pipe, a
// socket or a device could hold a read open for good.
#pragma once

#include <string>

namespace kv::drop {

enum class ItemKind {
  kFile,
  kFolder,
  kSymlink,
  kPipe,
  kSocket,
  kDevice,
  kMissing,  // gone, or not to be looked at
};

// The item at `path` itself, never what a link there points to.
ItemKind item_kind(const std::string& path);

// Whether the page is handed an item of this kind.
bool handed_to_page(ItemKind kind);

}  // namespace kv::drop
