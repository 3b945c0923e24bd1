/*
 * Keeps byte pieces in arrival order per channel id, with one mutex around both ends so that
 * pushing and taking may come from different threads. The fetch command reads the id, finds the
 * queue in the managed state and answers with one piece as bytes, or with a failure when nothing
 * waits.
 */
#include "shell/commands/channel.h"

#include "shell/app.h"
#include "shell/commands/args.h"

namespace kv {

void ChannelQueue::push(uint32_t channel, std::string bytes) {
  std::lock_guard lock(mutex_);
  queued_[channel].push_back(std::move(bytes));
}

std::optional<std::string> ChannelQueue::take(uint32_t channel) {
  std::lock_guard lock(mutex_);
  auto it = queued_.find(channel);
  if (it == queued_.end()) return std::nullopt;
  std::string piece = std::move(it->second.front());
  it->second.pop_front();
  // Erasing an emptied deque keeps every stored deque non-empty, which the unchecked front() above
  // relies on.
  if (it->second.empty()) queued_.erase(it);
  return piece;
}

std::optional<CommandReply> handle_channel_command(AppHandle& app, const CommandRequest& call) {
  if (call.command != "fetch") return std::nullopt;
  auto channel = required_u32(call, "id");
  if (!channel) return CommandReply::failure(channel.error().message);
  auto queue = app.try_state<ChannelQueue>();
  std::optional<std::string> piece = queue ? queue->take(*channel) : std::nullopt;
  if (!piece) return CommandReply::failure("no data queued on channel " + std::to_string(*channel));
  return CommandReply::bytes(std::move(*piece));
}

}  // namespace kv
