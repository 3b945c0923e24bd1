#include "shell/window/find_progress.h"

#include <array>

#include "base/text_format.h"

namespace kv::find {

void Progress::restart() {
  ++generation_;
  total_.reset();
  more_ = false;
  index_.reset();
}

void Progress::abandon() {
  // While a replaced engine owes answers nothing is sent, so nothing pending
  // went to the engine that is gone.
  if (may_send()) {
    searches_.clear();
    counts_.clear();
  }
  restart();
}

void Progress::engine_replaced() {
  old_searches_ = searches_.size();
  old_counts_ = counts_.size();
}

void Progress::sent(Request request) {
  (request == Request::kCount ? counts_ : searches_).push_back({request, generation_});
}

std::optional<Progress::Sent> Progress::answer_to(bool count) {
  auto& queue = count ? counts_ : searches_;
  if (queue.empty()) return std::nullopt;
  const Sent oldest = queue.front();
  queue.pop_front();
  if (auto& owed = count ? old_counts_ : old_searches_; owed > 0) --owed;
  if (oldest.generation != generation_) return std::nullopt;
  return oldest;
}

void Progress::set_total(unsigned count) {
  more_ = count == kMoreThanLimit || count > kMatchLimit;
  total_ = more_ ? kMatchLimit : count;
  if (*total_ == 0) index_.reset();
  // A page that lost matches since the last step: the current one can no
  // longer be placed.
  if (index_ && *index_ > *total_) index_.reset();
}

void Progress::found(unsigned count) {
  const auto answered = answer_to(false);
  if (!answered) return;
  switch (answered->request) {
    case Request::kFirst:
      set_total(count);
      index_ = has_matches() ? std::optional<unsigned>(1) : std::nullopt;
      break;
    case Request::kNext:
      if (index_ && total_)
        index_ = *index_ >= *total_ ? (more_ ? std::nullopt : std::optional(1u))
                                    : std::optional(*index_ + 1);
      break;
    case Request::kPrevious:
      if (index_ && total_)
        index_ = *index_ > 1 ? std::optional(*index_ - 1) : (more_ ? std::nullopt : total_);
      break;
    case Request::kCount:
      break;
  }
}

void Progress::not_found() {
  if (!answer_to(false)) return;
  set_total(0);
}

void Progress::counted(unsigned count) {
  if (!answer_to(true)) return;
  set_total(count);
}

std::string Progress::label(const Words& words) const {
  if (!total_) return "";
  if (*total_ == 0) return words("No matches");
  const std::string limit = std::to_string(kMatchLimit);
  if (index_) {
    const std::string index = std::to_string(*index_);
    // TRANSLATORS: the current match of a search and how many there are ("3 of 7").
    if (!more_) return format_text(words("%s of %s"), std::array{index, std::to_string(*total_)});
    // TRANSLATORS: the current match of a search that found more matches than it counts.
    return format_text(words("%s of more than %s"), std::array{index, limit});
  }
  if (more_) return format_text(words("More than %s matches"), std::array{limit});
  return format_text(words("%s match", "%s matches", *total_), std::array{std::to_string(*total_)});
}

}  // namespace kv::find
