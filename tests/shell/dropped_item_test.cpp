/*
 * Creates one item of each kind in a fresh temporary folder and checks how each is classified and
 * whether it would be handed to the page. The fixture makes the folder before the test and removes
 * it afterwards, so any new item needs its name added to the cleanup.
 */
#include "shell/window/dropped_item.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kv::drop {
namespace {

class DroppedItem : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    char folder[] = "/tmp/kv-dropped-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  // rmdir removes only empty folders, so the items go first and the outer folder last. Errors are
  // ignored, because a test that stopped early has not made them all.
  void TearDown() override {
    for (const char* name : {"file", "link", "dangling", "pipe", "socket"}) {
      unlink((dir_ + "/" + name).c_str());
    }
    rmdir((dir_ + "/folder").c_str());
    rmdir(dir_.c_str());
  }
  std::string at(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(DroppedItem, OnlyFilesAndFoldersReachThePageAndNoLinkIsFollowed) {
  std::ofstream(at("file")) << "bytes";
  ASSERT_EQ(mkdir(at("folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink(at("file").c_str(), at("link").c_str()), 0);
  // The target is never created, so this link leads nowhere.
  ASSERT_EQ(symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed, so copying at most one byte less than its size keeps the path
  // terminated.
  std::strncpy(address.sun_path, at("socket").c_str(), sizeof(address.sun_path) - 1);
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  struct Case {
    std::string path;
    ItemKind kind;
    bool handed;
  };
  const Case cases[] = {
      {at("file"), ItemKind::kFile, true},         {at("folder"), ItemKind::kFolder, true},
      {at("link"), ItemKind::kSymlink, false},  // to a file, yet not followed
      {at("dangling"), ItemKind::kSymlink, false}, {at("pipe"), ItemKind::kPipe, false},
      {at("socket"), ItemKind::kSocket, false},    {"/dev/null", ItemKind::kDevice, false},
      {at("missing"), ItemKind::kMissing, false},  {"", ItemKind::kMissing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(item_kind(c.path), c.kind);
    EXPECT_EQ(handed_to_page(item_kind(c.path)), c.handed);
  }
  close(sock);
}

}  // namespace
}  // namespace kv::drop
