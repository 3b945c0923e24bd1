// Where a search of the page stands: how many matches it has and which of
// them is the current one, as the engine answers the searches and the steps
// from one match to the next.
//
// The engine reports how many matches a fresh search found, but not which of
// them it shows. A fresh search therefore starts at the top of the page (the
// caller clears the page's selection first), so its first answer is match 1,
// and each step forward or back moves one match along, wrapping at the ends.
// The engine answers requests in the order they were sent; answers to
// requests made for an earlier text are dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kv::find {

// Matches counted at most; the engine reports a larger number as "more".
inline constexpr unsigned kMatchLimit = 1000;
// What the engine reports for a count above the limit it was given.
inline constexpr unsigned kMoreThanLimit = UINT32_MAX;

enum class Request { kFirst, kNext, kPrevious, kCount };

class Progress {
 public:
  // A new text (or none): nothing is known about it yet.
  void restart();
  // A request sent to the engine for the current text.
  void sent(Request request);
  // The engine's answers: to the oldest search or step not yet answered
  // (found, with the count a first search reports, or not found), or to the
  // oldest count.
  void found(unsigned count);
  void not_found();
  void counted(unsigned count);

  bool has_matches() const { return total_ && *total_ > 0; }
  bool no_matches() const { return total_ && *total_ == 0; }
  // The current match, 1-based, when known.
  std::optional<unsigned> index() const { return index_; }
  // "3 of 7", "No matches", "More than 1000 matches", or "" while unknown.
  std::string label() const;

 private:
  struct Sent {
    Request request;
    uint64_t generation;
  };
  std::optional<Sent> answer_to(bool count);
  void set_total(unsigned count);

  std::deque<Sent> searches_;
  std::deque<Sent> counts_;
  uint64_t generation_ = 0;
  std::optional<unsigned> total_;  // capped at kMatchLimit
  bool more_ = false;              // more than kMatchLimit
  std::optional<unsigned> index_;
};

}  // namespace kv::find
