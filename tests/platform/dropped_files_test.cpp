#include "platform/gtk/window/dropped_files.h"

#include <gtest/gtest.h>

namespace kv::gtk {
namespace {

// The window's last guard against a drop that the engine would load: only
// a drop asks for a file's address, and no address of another kind is
// refused by it.
TEST(DroppedFiles, RefusesTheLoadOfAFilesAddressOnly) {
  struct Case {
    const char* uri;
    bool refused;
  };
  const Case cases[] = {
      {"file:///home/user/notes.txt", true},
      {"FILE:///etc/passwd", true},
      {"file://host/share/a.txt", true},
      {"https://example.org/", false},
      {"http://127.0.0.1:47613/app?client=desktop", false},
      {"kvapp://localhost/", false},
      {"about:blank", false},
      {"/home/user/notes.txt", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri ? c.uri : "(null)");
    EXPECT_EQ(DroppedFiles::refuses_load(c.uri), c.refused);
  }
}

}  // namespace
}  // namespace kv::gtk
