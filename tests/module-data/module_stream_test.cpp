// Reading module data blocks: descrambling, inflating, lines and their limits.
#include <gtest/gtest.h>

#include <zlib.h>

#include "block_pack.h"
#include "tessela/protocol/module_stream.h"

namespace {

using namespace tessela::protocol;
using tessela::settext::Deflate;
using tessela::settext::PackBlock;
using tessela::settext::Scramble;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Every line ReadLine hands out until it reports the end.
std::vector<std::string> Lines(const std::vector<uint8_t>& block, uint8_t start) {
  ModuleStream stream;
  std::vector<std::string> lines;
  if (!stream.Open(block.data(), start, block.size())) return lines;
  while (auto line = stream.ReadLine()) lines.push_back(*line);
  // The end is final: asking again takes no further stored byte and still ends.
  EXPECT_FALSE(stream.ReadLine().has_value());
  return lines;
}

TEST(ModuleStream, LinesEndAtLineFeedsAndAFinalUnterminatedLineIsDropped) {
  struct Case {
    const char* content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\ntwo", {"one"}},
      {"", {}},
      {"\n\n", {"", ""}},
      {"carriage\r\nreturn\n", {"carriage\r", "return"}},
      {"no line feed at all", {}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> block = PackBlock(Bytes(c.content), kIdentityStart);
    EXPECT_EQ(Lines(block, kIdentityStart), c.lines) << c.content;
  }
}

TEST(ModuleStream, AnotherKindsStartingValueYieldsNoData) {
  const uint8_t starts[] = {kIdentityStart, kDescriptionStart, kSetStart};
  ASSERT_NE(kIdentityStart, kDescriptionStart);
  ASSERT_NE(kIdentityStart, kSetStart);
  ASSERT_NE(kDescriptionStart, kSetStart);
  const std::vector<uint8_t> content = Bytes("line 0\nline 1\nline 2\n");
  for (uint8_t written : starts) {
    const std::vector<uint8_t> block = PackBlock(content, written);
    for (uint8_t read : starts) {
      const auto lines = Lines(block, read);
      if (read == written) {
        EXPECT_EQ(lines.size(), 3u);
      } else {
        EXPECT_TRUE(lines.empty()) << int(written) << " read as " << int(read);
        ModuleStream stream;
        ASSERT_TRUE(stream.Open(block.data(), read, block.size()));
        uint8_t byte = 0;
        EXPECT_NE(stream.ReadBytes(&byte, 1), Z_OK);
      }
    }
  }
}

TEST(ModuleStream, OnlyTheFirstDescrambledByteDependsOnTheStartingValue) {
  // Descrambled with a wrong starting value, a block differs from its deflated
  // content in exactly the first byte, by the difference of the two values.
  const std::vector<uint8_t> deflated = Deflate(Bytes("some content\n"));
  std::vector<uint8_t> block = deflated;
  Scramble(block, kSetStart);
  std::vector<uint8_t> descrambled(block.size());
  uint32_t chain = kIdentityStart;
  for (std::size_t i = 0; i < block.size(); ++i) {
    descrambled[i] = static_cast<uint8_t>(block[i] ^ chain ^ i);
    chain = block[i];
  }
  EXPECT_EQ(descrambled[0], deflated[0] ^ kSetStart ^ kIdentityStart);
  EXPECT_TRUE(std::equal(descrambled.begin() + 1, descrambled.end(), deflated.begin() + 1));
}

TEST(ModuleStream, ALineLongerThanTheBufferIsCutNotOverflowed) {
  const std::string longLine(3000, 'x');
  const std::string exact(ModuleStream::kLineCapacity - 1, 'y');
  const std::vector<uint8_t> block = PackBlock(Bytes(longLine + "\n" + exact + "\nnext\n"), kDescriptionStart);
  const auto lines = Lines(block, kDescriptionStart);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(ModuleStream::kLineCapacity - 1, 'x'));
  EXPECT_EQ(lines[1], exact);
  EXPECT_EQ(lines[2], "next");
}

TEST(ModuleStream, ReadBytesFillsExactlyAndStopsAtTheEnd) {
  std::vector<uint8_t> content(5000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 13);
  const std::vector<uint8_t> block = PackBlock(content, kSetStart);
  ModuleStream stream;
  ASSERT_TRUE(stream.Open(block.data(), kSetStart, block.size()));
  // n = 0 touches nothing: the whole content still follows.
  EXPECT_EQ(stream.ReadBytes(nullptr, 0), Z_OK);
  std::vector<uint8_t> read(content.size());
  EXPECT_EQ(stream.ReadBytes(read.data(), 1), Z_OK);
  EXPECT_EQ(stream.ReadBytes(read.data() + 1, 2999), Z_OK);
  EXPECT_EQ(stream.ReadBytes(read.data() + 3000, 2000), Z_OK);
  EXPECT_EQ(read, content);
  EXPECT_EQ(stream.decodedCount(), content.size());
  uint8_t more = 0;
  EXPECT_EQ(stream.ReadBytes(&more, 1), Z_STREAM_END);
  EXPECT_EQ(stream.ReadBytes(&more, 1), Z_STREAM_END);
  EXPECT_EQ(stream.ReadBytes(&more, 0), Z_OK);
}

TEST(ModuleStream, DamagedOrCutBlocksEndTheReadingWithinTheBlock) {
  const std::vector<uint8_t> block = PackBlock(Bytes("first line\nsecond line\nthird line\n"), kIdentityStart);
  // Cut anywhere: no line past the cut, never a read past the block (the limit is
  // exactly the block's size, so the sanitizer build sees any overrun).
  for (std::size_t size = 0; size < block.size(); ++size) {
    std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<long>(size));
    cut.reserve(1);  // a real address even for the empty cut
    const auto lines = Lines(cut, kIdentityStart);
    EXPECT_LE(lines.size(), 3u);
    ModuleStream stream;
    ASSERT_TRUE(stream.Open(cut.data(), kIdentityStart, cut.size()));
    // Even when the whole content precedes the cut, the missing end of the stream
    // shows: a read beyond the content fails without claiming a proper end.
    std::vector<uint8_t> all(35);
    const int result = stream.ReadBytes(all.data(), all.size());
    EXPECT_NE(result, Z_OK) << size;
    EXPECT_NE(result, Z_STREAM_END) << size;
  }
  // A damaged byte: whatever inflate makes of the bytes before its error, the error
  // ends the block like its end, and it stays ended.
  for (std::size_t at = 2; at < block.size(); ++at) {
    std::vector<uint8_t> damaged = block;
    damaged[at] ^= 0x5C;
    ModuleStream stream;
    ASSERT_TRUE(stream.Open(damaged.data(), kIdentityStart, damaged.size()));
    while (stream.ReadLine()) {
    }
    EXPECT_FALSE(stream.ReadLine().has_value()) << at;
    uint8_t byte = 0;
    EXPECT_NE(stream.ReadBytes(&byte, 1), Z_OK) << at;
  }
}

TEST(ModuleStream, OpenCloseAndUnopenedStreams) {
  ModuleStream stream;
  EXPECT_FALSE(stream.Open(nullptr, kSetStart));
  EXPECT_FALSE(stream.isOpen());
  EXPECT_FALSE(stream.ReadLine().has_value());
  uint8_t byte = 0;
  EXPECT_NE(stream.ReadBytes(&byte, 1), Z_OK);
  const std::vector<uint8_t> block = PackBlock(Bytes("a\n"), kSetStart);
  ASSERT_TRUE(stream.Open(block.data(), kSetStart));
  EXPECT_EQ(*stream.ReadLine(), "a");
  stream.Close();
  stream.Close();
  // Reopened, the stream starts over.
  ASSERT_TRUE(stream.Open(block.data(), kSetStart));
  EXPECT_EQ(*stream.ReadLine(), "a");
  EXPECT_FALSE(stream.ReadLine().has_value());
}

}  // namespace
