/*
 * Implements a GObject filter stream that reads from a base stream and appends what it got to a
 * shared string. Data can be pulled by a plain read or through the pollable interface, and both
 * ways end in keep(), so the copy has the bytes in the order they were delivered. The stream
 * co-owns the string from tap_input_stream_new() until it is finalized.
 */
#include "tools/standin/tap_stream.h"

namespace {

struct KvTapInputStream {
  // GObject needs the parent instance as the first member, so that a pointer to this struct also
  // works as a pointer to the parent.
  GFilterInputStream parent_instance;
  std::shared_ptr<std::string>* sink;  // owned; GObject instances cannot hold C++ members
};

struct KvTapInputStreamClass {
  GFilterInputStreamClass parent_class;
};

void kv_tap_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(KvTapInputStream, kv_tap_input_stream, G_TYPE_FILTER_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, kv_tap_pollable_init))

KvTapInputStream* as_tap(gpointer p) {
  return static_cast<KvTapInputStream*>(p);
}

GInputStream* base_of(gpointer p) {
  return g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(p));
}

void keep(gpointer self, const void* buffer, gssize n) {
  // n is 0 at end of stream and negative on an error, including "would block"; the buffer then has
  // nothing to keep.
  if (n > 0) (*as_tap(self)->sink)->append(static_cast<const char*>(buffer), n);
}

gssize tap_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                GError** error) {
  gssize n = g_input_stream_read(base_of(stream), buffer, count, cancellable, error);
  keep(stream, buffer, n);
  return n;
}

gboolean tap_is_readable(GPollableInputStream* stream) {
  return g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(base_of(stream)));
}

GSource* tap_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* base_source =
      g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(base_of(stream)), nullptr);
  // The base's source becomes a child of the new one: it fires when the base is readable, but the
  // callback is given the tap stream. The child is referenced by its parent, so the local
  // reference can go.
  GSource* source = g_pollable_source_new_full(stream, base_source, cancellable);
  g_source_unref(base_source);
  return source;
}

gssize tap_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                            GError** error) {
  gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(base_of(stream)),
                                                      buffer, count, nullptr, error);
  keep(stream, buffer, n);
  return n;
}

void kv_tap_pollable_init(GPollableInputStreamInterface* iface) {
  iface->is_readable = tap_is_readable;
  iface->create_source = tap_create_source;
  iface->read_nonblocking = tap_read_nonblocking;
}

void tap_finalize(GObject* object) {
  // This drops the stream's share of the string; weak references expire once no other share is
  // left. The parent's finalize must still run afterwards.
  delete as_tap(object)->sink;
  G_OBJECT_CLASS(kv_tap_input_stream_parent_class)->finalize(object);
}

void kv_tap_input_stream_class_init(KvTapInputStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tap_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = tap_read;
}

void kv_tap_input_stream_init(KvTapInputStream* self) {
  // The sink stays null until tap_input_stream_new() sets it, so nothing may be read from the
  // stream before then.
  self->sink = nullptr;
}

}  // namespace

namespace kv::standin {

GInputStream* tap_input_stream_new(GInputStream* base, std::shared_ptr<std::string> sink) {
  gpointer object = g_object_new(kv_tap_input_stream_get_type(), "base-stream", base,
                                 "close-base-stream", TRUE, nullptr);
  as_tap(object)->sink = new std::shared_ptr<std::string>(std::move(sink));
  return G_INPUT_STREAM(object);
}

}  // namespace kv::standin
