// What the bridge's fuzz targets call into: a core with the program's policy
// over a fake backend that has the one window "main". Made once per process.
#pragma once

#include <memory>

#include "shell/app.h"
#include "tests/support/fake_backend.h"

namespace kv {

struct BridgeFixture {
  BridgeFixture() { backend.windows = {"main"}; }
  testing::FakeBackend backend;
  std::shared_ptr<AppCore> core = testing::make_core(backend);
};

}  // namespace kv
