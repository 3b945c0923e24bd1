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
//
// What WebKitGTK 2.50 does with requests still unanswered (measured; the
// answers carry nothing that says which request they answer):
// - closing the search (webkit_find_controller_search_finish) and a
//   navigation served by the same web process drop nothing: every request is
//   answered, in order;
// - when the web process ends (a crash, or terminated), every request pending
//   is answered at once, as not found or as 0 matches, before the view
//   reports the end; requests sent while no web process runs get "not found"
//   (searches) or no answer ever (counts);
// - a navigation that moves the page to another web process: the old process
//   still answers what was sent to it, but maybe after the new process has
//   answered what was sent since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "shell/words.h"

namespace kv::find {

// Matches counted at most; the engine reports a larger number as "more".
inline constexpr unsigned kMatchLimit = 1000;
// What the engine reports for a count above the limit it was given.
inline constexpr unsigned kMoreThanLimit = UINT32_MAX;

enum class Request { kFirst, kNext, kPrevious, kCount };

class Progress {
 public:
  // A new text (or none): nothing is known about it yet. Answers still to
  // come for the earlier text's requests are dropped as they come.
  void restart();
  // The engine will answer none of the requests sent to it that are still
  // pending (its web process is gone): they are forgotten, and the search
  // restarts. Requests still due from an engine that was replaced stay due.
  void abandon();
  // The engine may be another from now on (a new page was committed, maybe in
  // another web process): what is pending is still answered, but maybe only
  // after what is sent from now on. Send nothing until may_send().
  void engine_replaced();
  // Whether a request may be sent now: no answer is due from a replaced
  // engine, so every answer to come is in the order of the requests.
  bool may_send() const { return old_searches_ == 0 && old_counts_ == 0; }
  // A request sent to the engine for the current text; only while
  // may_send().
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
  // "3 of 7", "No matches", "More than 1000 matches", or "" while unknown,
  // in the language of `words`.
  std::string label(const Words& words = {}) const;

 private:
  struct Sent {
    Request request;
    uint64_t generation;
  };
  std::optional<Sent> answer_to(bool count);
  void set_total(unsigned count);

  std::deque<Sent> searches_;
  std::deque<Sent> counts_;
  // How many of the oldest pending requests a replaced engine still owes.
  std::size_t old_searches_ = 0;
  std::size_t old_counts_ = 0;
  uint64_t generation_ = 0;
  std::optional<unsigned> total_;  // capped at kMatchLimit
  bool more_ = false;              // more than kMatchLimit
  std::optional<unsigned> index_;
};

}  // namespace kv::find
