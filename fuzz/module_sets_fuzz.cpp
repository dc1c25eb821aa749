// Fuzz target for everything that reads module data: ModuleStream (descrambling,
// inflating, lines) and the action-set parser, plus the text form's round trip.
//
// The first byte picks what the rest is:
//   0  a stored set block, read by the parser as Varnex reads it
//   1  a decoded set file: packed here, then parsed; whatever parses must print as
//      text that compiles and parses back to the same tree
//   2  a stored identity block, read line by line
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "block_pack.h"
#include "set_text.h"
#include "tessela/protocol/action_parser.h"
#include "tessela/protocol/module_stream.h"

namespace {

std::vector<uint8_t> QuickPack(const uint8_t* data, std::size_t size) {
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> block(packedSize);
  if (compress2(block.data(), &packedSize, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) __builtin_trap();
  block.resize(packedSize);
  tessela::settext::Scramble(block, tessela::protocol::kSetStart);
  return block;
}

void ParseAndRoundTrip(const std::vector<uint8_t>& block, bool roundTrip) {
  tessela::protocol::ActionFile file;
  if (!tessela::protocol::ParseActionSet(block.data(), file, nullptr, block.size()) || !roundTrip) return;
  const std::string text = tessela::settext::PrintSetText(file);
  std::vector<uint8_t> compiled;
  std::string error;
  if (!tessela::settext::CompileSetText(text, compiled, error)) __builtin_trap();
  tessela::protocol::ActionFile again;
  if (!tessela::settext::ParseSetFile(compiled, again, error)) __builtin_trap();
  if (tessela::settext::PrintSetText(again) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  // A copy of exactly the given size, so any read past the block is seen.
  std::vector<uint8_t> rest(data + 1, data + size);
  rest.reserve(1);
  switch (mode) {
    case 0:
      ParseAndRoundTrip(rest, false);
      break;
    case 1:
      ParseAndRoundTrip(QuickPack(rest.data(), rest.size()), true);
      break;
    case 2: {
      tessela::protocol::ModuleStream stream;
      if (!stream.Open(rest.data(), tessela::protocol::kIdentityStart, rest.size())) return 0;
      while (auto line = stream.ReadLine()) {
        if (line->size() >= tessela::protocol::ModuleStream::kLineCapacity) __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
