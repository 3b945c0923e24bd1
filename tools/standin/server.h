// The HTTP side of the stand-in: libsoup answers requests that arrive on a
// loopback socket of our own, so that every connection can be tapped for the
// request line as the client sent it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <libsoup/soup.h>

#include "base/result.h"
#include "tools/standin/routes.h"

namespace kv::standin {

class Server {
 public:
  explicit Server(ServiceState& state);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts answering on 127.0.0.1:`port` (0: any free port); returns the port.
  Result<std::uint16_t> listen(std::uint16_t port);

 private:
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection,
                              GObject* source, gpointer self);
  static void on_request(SoupServer* server, SoupServerMessage* msg, const char* path,
                         GHashTable* query, gpointer self);

  ServiceState& state_;
  SoupServer* soup_;
  GSocketService* service_;
  // Raw bytes of each open connection, by the client's port.
  std::unordered_map<std::uint16_t, std::weak_ptr<std::string>> taps_;
};

}  // namespace kv::standin
