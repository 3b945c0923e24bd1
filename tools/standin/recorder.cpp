#include "tools/standin/recorder.h"

namespace kv::standin {

void Recorder::add_request(nlohmann::json request) {
  requests_.push_back(std::move(request));
}

void Recorder::add_report(nlohmann::json report) {
  reports_.push_back(std::move(report));
}

// The scenario stays: a test resets between two runs of the program that
// should behave alike.
void Recorder::clear() {
  requests_ = nlohmann::json::array();
  reports_ = nlohmann::json::array();
}

}  // namespace kv::standin
