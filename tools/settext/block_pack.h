// Producing module data blocks: the inverse of ModuleStream. A block is the zlib
// stream of its content with every byte scrambled against the previous stored byte
// and its own index, starting from the block kind's value.
#pragma once

#include <cstdint>
#include <vector>

namespace tessela::settext {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data);
// Scrambles in place so that ModuleStream, started with startingValue, descrambles.
void Scramble(std::vector<uint8_t>& data, uint8_t startingValue);
// Deflate, then scramble.
std::vector<uint8_t> PackBlock(const std::vector<uint8_t>& content, uint8_t startingValue);

}  // namespace tessela::settext
