// Descriptors as bytes: the flattened form that the descriptor suite's AsHandle and
// HandleToDescriptor use, the registry file keeps and action files carry. Big-endian,
// the layout of the host's binary action format: class name (UTF-16 text) and class ID,
// item count, then per item a key (ID), a type code and the value. IDs are written as
// string IDs for run-time IDs and as four-character codes otherwise, so the bytes mean
// the same in another process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessela/hostapp/action_value.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

// Appends the flattened descriptor (with the leading format version 16).
void FlattenDescriptor(const Descriptor& d, std::vector<uint8_t>& out);
std::vector<uint8_t> FlattenDescriptor(const Descriptor& d);

// Reads a flattened descriptor; throws HostFailure (kBadParameter) naming the offset
// and what was wrong when the bytes are not one.
Descriptor UnflattenDescriptor(const uint8_t* data, size_t size);

// Lower-level pieces for readers and writers of action files: one descriptor body
// (class name, class ID, items) without the version, at a cursor.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void I16(int16_t v);
  void I32(int32_t v);
  void U32(uint32_t v);
  void F64(double v);
  void Code(TypeID code) { U32(code); }
  void ID(TypeID id);                         // string ID for run-time IDs, else code
  void CountedText(const std::string& text);  // int n, n bytes
  void UnicodeText(const std::string& text);  // int n, n UTF-16 units incl. the final zero
  void DescriptorBody(const Descriptor& d, TypeID classID = code::keyNull);
  void ValueBody(const Value& v);
  void ReferenceBody(const Reference& r);

 private:
  std::vector<uint8_t>& out_;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8();
  int16_t I16();
  int32_t I32();
  uint32_t U32();
  double F64();
  TypeID Code() { return U32(); }
  TypeID ID();
  std::string CountedText();
  std::string UnicodeText();
  Descriptor DescriptorBody(TypeID* classID = nullptr);
  Value ValueBody(TypeID type);
  Reference ReferenceBody();
  size_t offset() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }

 private:
  const uint8_t* Take(size_t n);
  [[noreturn]] void Fail(const std::string& what) const;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace tessela::hostapp
