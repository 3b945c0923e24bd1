/*
 * Accepts loopback connections and passes their requests to route(). on_incoming() wraps the input
 * of each connection in a tap stream, files a weak reference to the copied bytes under the
 * client's port, and gives the stream to libsoup. When libsoup later calls on_request(), the same
 * port leads back to those bytes, and the request target is taken from them. Both callbacks
 * receive the Server as a raw pointer, so it has to stay at one address while they can run.
 */
#include "tools/standin/server.h"

#include <string>
#include <string_view>

#include "tools/standin/request_line.h"
#include "tools/standin/tap_stream.h"

namespace kv::standin {

namespace {

// Returns 0 for a null address or one that is not an IP socket address, so callers need no check
// of their own.
std::uint16_t port_of(GSocketAddress* address) {
  if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) return 0;
  return g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address));
}

void read_headers_and_body(SoupServerMessage* msg, Request& request) {
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    request.headers.emplace_back(name, value);
  }
  // The flattened bytes come with a reference that must be dropped here. The data pointer can be
  // null for an empty body, and request.body then stays empty.
  if (GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg))) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (data != nullptr) request.body.assign(data, size);
    g_bytes_unref(bytes);
  }
}

void write_response(SoupServerMessage* msg, const Response& response) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  // The body must be copied: the Response is a temporary in on_request() and is gone before
  // libsoup sends the data.
  soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

}  // namespace

Server::Server(ServiceState& state)
    : state_(state), soup_(soup_server_new(nullptr, nullptr)), service_(g_socket_service_new()) {
  // A null path registers the handler for every path, which leaves all routing to route().
  soup_server_add_handler(soup_, nullptr, on_request, this, nullptr);
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
}

// The listening side goes first, so no new connection can be handed to soup_ while it is being
// shut down.
Server::~Server() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  soup_server_disconnect(soup_);
  g_object_unref(soup_);
}

Result<std::uint16_t> Server::listen(std::uint16_t port) {
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, port);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  gboolean ok =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  // The listener keeps what it needs, so both objects are released before the result is checked
  // and neither path leaks them.
  g_object_unref(wanted);
  g_object_unref(loopback);
  if (!ok) {
    std::string message = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                          (error != nullptr ? error->message : "unknown error");
    // The text was copied into message first, because error->message is freed here.
    g_clear_error(&error);
    return make_error(std::move(message));
  }
  // With port 0 the system picks the port, and only the bound address tells which: 0 goes in and,
  // say, 40123 comes out.
  std::uint16_t actual = port_of(bound);
  g_clear_object(&bound);

  // libsoup keeps a connection alive after a response only while it has a
  // listener of its own; give it one on a spare port that no client is told of.
  if (!soup_server_listen_local(soup_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string message = std::string("cannot start the HTTP server: ") + error->message;
    g_clear_error(&error);
    return make_error(std::move(message));
  }
  g_socket_service_start(service_);
  return actual;
}

gboolean Server::on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                             gpointer self_ptr) {
  auto* self = static_cast<Server*>(self_ptr);
  // The map holds weak references, so a buffer dies with its tap stream. Sweeping here keeps
  // entries of closed connections from piling up.
  std::erase_if(self->taps_, [](const auto& entry) { return entry.second.expired(); });

  GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
  GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
  auto bytes = std::make_shared<std::string>();
  GIOStream* base = G_IO_STREAM(connection);
  GInputStream* input = tap_input_stream_new(g_io_stream_get_input_stream(base), bytes);
  // Only the input is tapped; the output stream is the connection's own.
  GIOStream* stream = g_simple_io_stream_new(input, g_io_stream_get_output_stream(base));
  g_object_unref(input);
  // The simple stream holds the connection's streams; the connection itself must
  // stay alive as long, since closing it is what closes the socket.
  g_object_set_data_full(G_OBJECT(stream), "kv-connection", g_object_ref(connection),
                         g_object_unref);

  // libsoup may answer a request that is already waiting before the accept
  // returns, so the tap must be findable first.
  self->taps_[port_of(remote)] = bytes;
  GError* error = nullptr;
  if (!soup_server_accept_iostream(self->soup_, stream, local, remote, &error)) {
    self->taps_.erase(port_of(remote));
    g_printerr("kestrovane-standin: cannot accept a connection: %s\n", error->message);
    g_clear_error(&error);
  }
  // libsoup holds its own reference to an accepted stream. After a failure this is the last one,
  // and it releases the connection too.
  g_object_unref(stream);
  g_clear_object(&local);
  g_clear_object(&remote);
  return TRUE;
}

void Server::on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer self_ptr) {
  auto* self = static_cast<Server*>(self_ptr);
  Request request;
  request.method = soup_server_message_get_method(msg);

  std::optional<std::string> target;
  auto tap = self->taps_.find(port_of(soup_server_message_get_remote_address(msg)));
  if (tap != self->taps_.end()) {
    // Each call removes one request from the buffer, so it has to run once per request. On a
    // kept-alive connection the second request then finds its own target at the front.
    if (auto bytes = tap->second.lock()) target = take_request_target(*bytes);
  }
  // A target in another form, such as "*" or a full URL, takes the fallback below.
  if (target && target->starts_with('/')) {
    auto question = target->find('?');
    // "/a?b=1" gives path "/a" and query "b=1". "/a?" gives an empty query, and "/a" gives none.
    request.path = target->substr(0, question);
    if (question != std::string::npos) request.query = target->substr(question + 1);
  } else {
    // Not expected; libsoup's normalised form is the best that is left.
    request.path = path;
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(msg))) {
      request.query = query;
    }
  }
  read_headers_and_body(msg, request);
  write_response(msg, route(self->state_, request));
}

}  // namespace kv::standin
