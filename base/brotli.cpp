#include "base/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace kv {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Output grows by at most this much per step, so memory follows what the
// stream actually decodes to rather than any size it claims.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

Result<std::string> brotli_decompress(std::span<const uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return make_error("brotli: cannot create a decoder");

  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  while (true) {
    const size_t old_size = out.size();
    out.resize(old_size + kChunk);
    size_t available_out = kChunk;
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + old_size);
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.resize(old_size + (kChunk - available_out));
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return make_error("brotli: data after the end of the stream");
        out.shrink_to_fit();
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was handed over at once, so the stream is cut short.
        return make_error("brotli: truncated stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return make_error(std::string("brotli: corrupt stream (") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())) + ")");
    }
  }
}

}  // namespace kv
