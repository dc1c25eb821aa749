// Reads a set block (an action-set file, version 16, big-endian) into an
// ActionFile tree. Only the subset Varnex can play is accepted; anything else makes
// the whole set unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessela/protocol/action_data.h"
#include "tessela/protocol/module_stream.h"

namespace tessela::protocol {

// Why a set was rejected, for tools and logs: what was wrong, where in the tree,
// and the offset in the decoded file where reading stopped.
struct ParseReport {
  std::string message;
  std::size_t offset = 0;
};

// The primitive readings of the action-set format over a ModuleStream. Every read
// asks the stream for exactly its byte count; the first failure is remembered and
// every later read fails too.
class ActionReader {
 public:
  // Values nest (objects in lists in objects...); deeper data is refused rather than
  // followed down the stack.
  static constexpr int kMaxNesting = 64;

  explicit ActionReader(ModuleStream& stream) : stream_(stream) {}

  bool Byte(uint8_t& out);
  bool Flag(bool& out);
  bool Short(int16_t& out);
  bool Int(int32_t& out);
  bool Double(double& out);
  bool Code(std::string& out);          // four bytes as text
  bool CountedText(std::string& out);   // int n, n bytes
  bool ID(std::string& out);            // int n, n bytes; or a code when n is 0
  bool UnicodeText(std::string& out);   // int n, n UTF-16 units, low bytes kept
  bool Bytes(std::vector<uint8_t>& out, int32_t n);

  // A count of elements; a negative one stands for none.
  bool Count(int32_t& out);

  bool Descriptor(DescriptorRecord& record);
  // Reads a value of the given type code into a new item (key left empty).
  bool Value(const std::string& typeCode, bool inList, std::unique_ptr<DescriptorItem>& item);

  // Records the first failure with the current position in the tree.
  bool Fail(const std::string& what);

  // Where the reader is in the tree; shown in the failure message.
  class Where {
   public:
    Where(ActionReader& reader, std::string place) : reader_(reader) { reader_.path_.push_back(std::move(place)); }
    ~Where() { reader_.path_.pop_back(); }
    Where(const Where&) = delete;
    Where& operator=(const Where&) = delete;

   private:
    ActionReader& reader_;
  };

  class Nest {
   public:
    explicit Nest(ActionReader& reader) : reader_(reader) { ++reader_.depth_; }
    ~Nest() { --reader_.depth_; }
    bool ok() const { return reader_.depth_ <= kMaxNesting; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    ActionReader& reader_;
  };

  bool failed() const { return failed_; }
  const ParseReport& report() const { return report_; }

 private:
  bool Read(void* buffer, std::size_t n);
  bool Text(std::string& out, int32_t n);

  ModuleStream& stream_;
  bool failed_ = false;
  int depth_ = 0;
  std::vector<std::string> path_;
  ParseReport report_;
};

// Parses the set block into file (which the caller made empty). False when the
// whole file could not be read; file then holds a partial tree that its owner
// deletes. limit bounds the stored bytes taken when the block's size is known.
bool ParseActionSet(const uint8_t* block, ActionFile& file, ParseReport* report = nullptr,
                    std::size_t limit = ModuleStream::kUnbounded);

}  // namespace tessela::protocol
