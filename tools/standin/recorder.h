// What reached the stand-in: page requests, probe reports and the scenario
// script that test pages run. Lives on the main loop's thread only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kv::standin {

class Recorder {
 public:
  void add_request(nlohmann::json request);
  void add_report(nlohmann::json report);
  void clear();

  const nlohmann::json& requests() const { return requests_; }
  const nlohmann::json& reports() const { return reports_; }

  const std::string& scenario() const { return scenario_; }
  void set_scenario(std::string script) { scenario_ = std::move(script); }

 private:
  nlohmann::json requests_ = nlohmann::json::array();
  nlohmann::json reports_ = nlohmann::json::array();
  std::string scenario_;
};

}  // namespace kv::standin
