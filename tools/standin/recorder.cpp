#include "tools/standin/recorder.h"

namespace kv::standin {

void Recorder::add_request(nlohmann::json request) {
  requests_.push_back(std::move(request));
}

void Recorder::add_report(nlohmann::json report) {
  reports_.push_back(std::move(report));
}

// The scenario is cleared too: a reset starts the next test from a plain service.
void Recorder::clear() {
  requests_ = nlohmann::json::array();
  reports_ = nlohmann::json::array();
  scenario_.clear();
}

}  // namespace kv::standin
