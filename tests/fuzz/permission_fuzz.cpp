// A permission request as a damaged disk and a page shape it: the first line
// picks the kind and the document's origin (or none, for a load under way),
// the rest is the decisions file. Whatever they hold, nothing is granted to
// an origin other than the service's, nothing while no document is
// committed, devices are never granted without asking, and a grant always
// comes from an "allow" line that the file really holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config.h"
#include "shell/desktop/notification_decisions.h"
#include "shell/desktop/permission.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::permission;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view head;
  if (!kv::cut_line(input, head) || head.empty()) return 0;
  const Kind kinds[] = {Kind::kNotifications, Kind::kCamera, Kind::kMicrophone,
                        Kind::kCameraAndMicrophone, Kind::kOther};
  const Kind kind = kinds[static_cast<unsigned char>(head[0]) % 5];
  head.remove_prefix(1);
  Request request;
  request.kind = kind;
  request.service_origin = "https://app.example";
  if (!head.empty() && head[0] != '-') request.document_origin = std::string(head);

  const auto decisions =
      kv::parse_notification_decisions(input, kv::program_file_headers().notification_decisions);
  if (decisions) {
    if (auto it = decisions->find(request.service_origin); it != decisions->end()) {
      request.stored = it->second;
    }
  }
  const Verdict verdict = decide(request);
  const QueryState state = query_state(request);
  if (verdict == Verdict::kAllow) {
    KV_FUZZ_CHECK(kind == Kind::kNotifications);
    KV_FUZZ_CHECK(request.document_origin == request.service_origin);
    KV_FUZZ_CHECK(request.stored == kv::NotificationDecision::kAllow);
    KV_FUZZ_CHECK(state == QueryState::kGranted);
  } else {
    KV_FUZZ_CHECK(state != QueryState::kGranted);
  }
  if (!request.document_origin && kind != Kind::kOther) KV_FUZZ_CHECK(verdict == Verdict::kDeny);
  KV_FUZZ_CHECK((verdict == Verdict::kEngineDefault) == (kind == Kind::kOther));
  return 0;
}
