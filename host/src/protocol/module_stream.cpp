#include "tessela/protocol/module_stream.h"

namespace tessela::protocol {

ModuleStream::ModuleStream() {
  inflater_.next_in = &inputByte_;
  inflater_.avail_in = 0;
  inflater_.next_out = &outputByte_;
  inflater_.avail_out = 1;
}

ModuleStream::~ModuleStream() { Close(); }

bool ModuleStream::Open(const uint8_t* block, uint8_t startingValue, std::size_t limit) {
  Close();
  if (block == nullptr) return false;
  source_ = block;
  chain_ = startingValue;
  position_ = 0;
  limit_ = limit;
  finalResult_ = Z_OK;
  inflater_ = z_stream{};
  inflater_.next_in = &inputByte_;
  inflater_.avail_in = 0;
  inflater_.next_out = &outputByte_;
  inflater_.avail_out = 1;
  // The module data was written against this zlib interface level; newer libraries
  // of the same major version accept the request.
  if (inflateInit_(&inflater_, "1.2.3", static_cast<int>(sizeof(z_stream))) != Z_OK) return false;
  open_ = true;
  return true;
}

void ModuleStream::Close() {
  if (!open_) return;
  inflateEnd(&inflater_);
  open_ = false;
}

bool ModuleStream::FeedByte() {
  if (static_cast<std::size_t>(position_) >= limit_ || position_ == INT32_MAX) return false;
  const uint8_t stored = source_[position_];
  inputByte_ = static_cast<uint8_t>(stored ^ chain_ ^ static_cast<uint32_t>(position_));
  chain_ = stored;
  ++position_;
  inflater_.next_in = &inputByte_;
  inflater_.avail_in = 1;
  return true;
}

// One inflate step, feeding a byte first when the inflater has none. Once a result
// other than Z_OK comes back, the block is over: no further stored byte is taken.
int ModuleStream::Inflate() {
  if (finalResult_ != Z_OK) return finalResult_;
  if (inflater_.avail_in == 0 && !FeedByte()) {
    finalResult_ = Z_BUF_ERROR;
    return finalResult_;
  }
  const int result = inflate(&inflater_, Z_NO_FLUSH);
  if (result != Z_OK) finalResult_ = result;
  return result;
}

int ModuleStream::ReadBytes(void* buffer, std::size_t n) {
  if (n == 0) return Z_OK;
  if (!open_) return Z_STREAM_ERROR;
  auto* out = static_cast<uint8_t*>(buffer);
  int result = Z_OK;
  // zlib counts output room in 32 bits; larger requests are served in pieces.
  while (n > 0 && result == Z_OK) {
    const uInt piece = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    inflater_.next_out = out;
    inflater_.avail_out = piece;
    do {
      result = Inflate();
    } while (result == Z_OK && inflater_.avail_out > 0);
    const std::size_t produced = piece - inflater_.avail_out;
    out += produced;
    n -= produced;
  }
  return result;
}

std::optional<std::string> ModuleStream::ReadLine() {
  if (!open_) return std::nullopt;
  char line[kLineCapacity];
  std::size_t length = 0;
  inflater_.next_out = &outputByte_;
  inflater_.avail_out = 1;
  for (;;) {
    // Any result but Z_OK ends the block: the stream end, and equally a broken
    // stream, whose remaining bytes cannot be trusted.
    if (Inflate() != Z_OK) return std::nullopt;
    if (inflater_.avail_out == 1) continue;
    if (outputByte_ == '\n') break;
    if (length < kLineCapacity - 1) line[length++] = static_cast<char>(outputByte_);
    inflater_.next_out = &outputByte_;
    inflater_.avail_out = 1;
  }
  return std::string(line, length);
}

}  // namespace tessela::protocol
