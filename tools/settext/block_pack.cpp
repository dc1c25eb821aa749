#include "block_pack.h"

#include <stdexcept>

#include <zlib.h>

namespace tessela::settext {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::length_error("Deflate: the data cannot be compressed");
  out.resize(size);
  return out;
}

void Scramble(std::vector<uint8_t>& data, uint8_t startingValue) {
  uint32_t chain = startingValue;
  for (std::size_t position = 0; position < data.size(); ++position) {
    const uint8_t stored = static_cast<uint8_t>(data[position] ^ chain ^ static_cast<uint32_t>(position));
    data[position] = stored;
    chain = stored;
  }
}

std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& content, uint8_t startingValue) {
  std::vector<uint8_t> block = Deflate(content);
  Scramble(block, startingValue);
  return block;
}

}  // namespace tessela::settext
