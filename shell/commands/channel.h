// The internal channel-data group. Native code that has more data for a page
// than a command answer should carry queues it here under a channel id; the
// page collects it piece by piece with the "fetch" command, which the call
// gate lets through from any page.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shell/plugin.h"

namespace kv {

class AppHandle;

// Kept in the application's managed state.
class ChannelQueue {
 public:
  void push(uint32_t channel, std::string bytes);
  // The oldest piece queued on `channel`, removed from the queue.
  std::optional<std::string> take(uint32_t channel);

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::deque<std::string>> queued_;
};

std::optional<CommandReply> handle_channel_command(AppHandle& app, const CommandRequest& call);

}  // namespace kv
