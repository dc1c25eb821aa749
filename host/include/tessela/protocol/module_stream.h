// Reader of one module data block: every stored byte is descrambled with the
// previous stored byte and its own index, then fed to a zlib inflater one byte at a
// time. Blocks carry no length; the end of the zlib stream ends the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <zlib.h>

namespace tessela::protocol {

// Starting chain values, one per block kind. The packer that produces module data
// scrambles with the same three values; reading a block with another kind's value
// spoils its zlib header, so a block can only be read as what it is.
inline constexpr uint8_t kIdentityStart = 0x5A;
inline constexpr uint8_t kDescriptionStart = 0xC3;
inline constexpr uint8_t kSetStart = 0x96;

class ModuleStream {
 public:
  // Blocks that live in a module's static data have no known size; a caller that
  // holds the block in a buffer of known size passes it as the limit, and the stream
  // then treats the end of the buffer like a broken block instead of reading on.
  static constexpr std::size_t kUnbounded = SIZE_MAX;
  static constexpr std::size_t kLineCapacity = 1024;  // including the terminator

  ModuleStream();
  ~ModuleStream();
  ModuleStream(const ModuleStream&) = delete;
  ModuleStream& operator=(const ModuleStream&) = delete;

  // Starts the inflater on the block. False leaves nothing to read.
  bool Open(const uint8_t* block, uint8_t startingValue, std::size_t limit = kUnbounded);

  // Fills exactly n bytes; returns the last inflate result (Z_OK on success). Once the
  // stream has ended or failed, every further read returns that result again without
  // taking another stored byte.
  int ReadBytes(void* buffer, std::size_t n);

  // The next line without its line feed, or nothing at the end of the block (a last
  // line without a line feed is dropped) or after an inflate error. A line longer than
  // kLineCapacity - 1 bytes is cut to that length.
  std::optional<std::string> ReadLine();

  // Ends the inflater; harmless when not open.
  void Close();

  bool isOpen() const { return open_; }
  // Decoded bytes handed out so far (for error messages).
  std::size_t decodedCount() const { return open_ ? inflater_.total_out : 0; }

 private:
  // Descrambles the next stored byte into the inflater's input. False when the
  // caller-given limit is reached.
  bool FeedByte();
  int Inflate();

  const uint8_t* source_ = nullptr;
  int32_t position_ = 0;
  uint32_t chain_ = 0;
  uint8_t inputByte_ = 0;
  uint8_t outputByte_ = 0;
  z_stream inflater_{};
  std::size_t limit_ = kUnbounded;
  bool open_ = false;
  int finalResult_ = Z_OK;  // Z_OK while the stream may still deliver bytes
};

}  // namespace tessela::protocol
