#include "platform/gtk/web/network_session.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::gtk {
namespace {

// Runs the main loop until `done` or 10 s have passed.
template <class Done>
void run_until(Done done) {
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// A private window's view has an ephemeral session of its own; its downloads
// are cancelled as they start, and the window hears of each one.
TEST(NetworkSession, APrivateSessionsDownloadsAreCancelledAndReported) {
  const auto session =
      GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  ASSERT_TRUE(session);
  std::vector<WebKitDownload*> heard;
  DownloadCancelled cancelled = [&heard](WebKitDownload* download) { heard.push_back(download); };
  const SignalConnection connection = cancel_downloads(session.get(), &cancelled);

  const auto download = GObjectPtr<WebKitDownload>::adopt(
      webkit_network_session_download_uri(session.get(), "data:text/plain,saved"));
  ASSERT_TRUE(download);
  int failure = -1;
  g_signal_connect(
      download.get(), "failed",
      G_CALLBACK(+[](WebKitDownload*, GError* error, int* code) { *code = error->code; }),
      &failure);
  run_until([&] { return !heard.empty() && failure != -1; });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], download.get());
  // It ended as cancelled, with nowhere to be written.
  EXPECT_EQ(failure, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  EXPECT_EQ(webkit_download_get_destination(download.get()), nullptr);
}

}  // namespace
}  // namespace kv::gtk
