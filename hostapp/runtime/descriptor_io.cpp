/*
 * Turns descriptors into a big-endian byte stream and back. A stream is a format version followed
 * by one descriptor body; on both sides DescriptorBody and ValueBody call each other for nested
 * objects, and ValueBody calls itself for list items. Nothing in the stream marks where a field
 * starts, so the writer and the reader must handle the same fields in the same order and change
 * together. The reader moves one cursor through the caller's bytes and checks every length and
 * count against what is left. Both sides report trouble by throwing HostFailure.
 */
#include "tessela/hostapp/descriptor_io.h"

#include <cstring>

#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {
// Written first and compared on reading. The error text in UnflattenDescriptor spells the number
// out, so the two must change together.
constexpr int32_t kFormatVersion = 16;
// Nesting beyond this is refused: real descriptors are a few levels deep, and a
// crafted file must not exhaust the stack.
constexpr int kMaxDepth = 100;
}  // namespace

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
void ByteWriter::I16(int16_t v) {
  // Shifting the unsigned copy works on the bare bits: -2 becomes 0xFFFE and goes out as FF FE.
  uint16_t u = static_cast<uint16_t>(v);
  U8(uint8_t(u >> 8));
  U8(uint8_t(u));
}

void ByteWriter::U32(uint32_t v) {
  U8(uint8_t(v >> 24));
  U8(uint8_t(v >> 16));
  U8(uint8_t(v >> 8));
  U8(uint8_t(v));
}

void ByteWriter::I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

void ByteWriter::F64(double v) {
  uint64_t u;
  // Copies the bit pattern, not the numeric value, so a double comes back exactly: 1.0 is
  // 3FF0000000000000 and goes out as 3F F0 and six zero bytes.
  std::memcpy(&u, &v, sizeof u);
  U32(uint32_t(u >> 32));
  U32(uint32_t(u));
}

void ByteWriter::ID(TypeID id) {
  std::string text;
  // An ID that has a string is written as that string, so the reader can look up its own number
  // for it. Anything else is a zero length and then the four-byte code; the zero is what tells the
  // two forms apart.
  if (IsRunTimeID(id) && TypeIDToStringID(id, text)) {
    CountedText(text);
  } else {
    I32(0);
    Code(id);
  }
}

// The length counts bytes, and no terminator follows, unlike in UnicodeText.
void ByteWriter::CountedText(const std::string& text) {
  I32(static_cast<int32_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
}

void ByteWriter::UnicodeText(const std::string& text) {
  // The count includes the closing zero: "ab" is written as 3, 0061, 0062, 0000, and an empty text
  // as 1, 0000.
  I32(static_cast<int32_t>(text.size() + 1));
  // Each byte becomes one 16-bit unit, with no UTF-8 decoding. The unsigned char matters: as a
  // negative char, E9 would widen to FFE9 instead of 00E9.
  for (unsigned char c : text) I16(static_cast<int16_t>(c));
  I16(0);
}

void ByteWriter::DescriptorBody(const Descriptor& d, TypeID classID) {
  // The name field of the format is written empty here; the reader has to step over it all the
  // same.
  UnicodeText("");
  ID(classID);
  I32(static_cast<int32_t>(d.Count()));
  for (const auto& [key, value] : d.Items()) {
    ID(key);
    Code(value.type);
    ValueBody(value);
  }
}

// Writes the value without its type code. The caller must write that first, as DescriptorBody and
// the list case do, because the reader needs it to choose a branch.
void ByteWriter::ValueBody(const Value& v) {
  switch (v.type) {
    case typeInteger:
      I32(v.integer);
      break;
    case typeFloat:
      F64(v.number);
      break;
    case typeUnitFloat:
      Code(v.unit);
      F64(v.number);
      break;
    case typeChar:
      UnicodeText(v.text);
      break;
    case typeBoolean:
      U8(v.integer ? 1 : 0);
      break;
    case typeObject:
    case typeGlobalObject:
      // A missing object is written as an empty descriptor, so it reads back as an empty object.
      // Missing references and lists are treated likewise.
      DescriptorBody(v.object ? *v.object : Descriptor(), v.classID);
      break;
    case typeEnumerated:
      ID(v.enumType);
      ID(v.enumValue);
      break;
    case typeObjectReference:
      ReferenceBody(v.reference ? *v.reference : Reference());
      break;
    case typeType:
    case typeGlobalClass:
      UnicodeText("");
      ID(v.classID);
      break;
    case typeAlias:
      CountedText(v.text);
      break;
    case typeRawData:
      I32(static_cast<int32_t>(v.data.size()));
      out_.insert(out_.end(), v.data.begin(), v.data.end());
      break;
    case typeValueList: {
      const List empty;
      const List& l = v.list ? *v.list : empty;
      I32(static_cast<int32_t>(l.Count()));
      for (const Value& item : l.Items()) {
        // Each item carries its own type code, so one list can mix types.
        Code(item.type);
        ValueBody(item);
      }
      break;
    }
    default:
      // The bytes before this value are already in the output when this throws, so a caller must
      // not use a partly filled buffer.
      throw HostFailure(kNotImplemented, "flatten descriptor: value type '" + FourCCText(v.type) +
                                             "' cannot be written");
  }
}

void ByteWriter::ReferenceBody(const Reference& r) {
  I32(static_cast<int32_t>(r.Elements().size()));
  for (const RefElement& e : r.Elements()) {
    Code(e.form);
    UnicodeText("");
    ID(e.desiredClass);
    switch (e.form) {
      // A class element ends with its class; the other forms add their own fields.
      case formClass:
        break;
      case formEnumerated:
        ID(e.enumType);
        ID(e.enumValue);
        break;
      case formIdentifier:
        // The cast keeps all 32 bits: 4294967295 goes out as FF FF FF FF, and the reader casts it
        // back to unsigned.
        I32(static_cast<int32_t>(e.identifier));
        break;
      case formIndex:
        I32(static_cast<int32_t>(e.index));
        break;
      case formName:
        UnicodeText(e.name);
        break;
      case formOffset:
        I32(e.offset);
        break;
      case formProperty:
        ID(e.property);
        break;
      default:
        throw HostFailure(kNotImplemented, "flatten reference: form '" + FourCCText(e.form) +
                                               "' cannot be written");
    }
  }
}

void FlattenDescriptor(const Descriptor& d, std::vector<uint8_t>& out) {
  ByteWriter w(out);
  w.I32(kFormatVersion);
  w.DescriptorBody(d);
}

std::vector<uint8_t> FlattenDescriptor(const Descriptor& d) {
  std::vector<uint8_t> out;
  FlattenDescriptor(d, out);
  return out;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
void ByteReader::Fail(const std::string& what) const {
  throw HostFailure(kBadParameter,
                    "read descriptor: " + what + " at byte " + std::to_string(pos_));
}

const uint8_t* ByteReader::Take(size_t n) {
  // Comparing with what is left, rather than adding n to pos_, cannot overflow for a huge n. pos_
  // never passes size_, so the subtraction cannot wrap either. On failure the cursor has not
  // moved, and the error names the byte where the read began.
  if (n > size_ - pos_) Fail("data ends early");
  // The result points into the caller's data, not a copy, so the callers here use or copy the
  // bytes at once.
  const uint8_t* p = data_ + pos_;
  pos_ += n;
  return p;
}

uint8_t ByteReader::U8() { return *Take(1); }

int16_t ByteReader::I16() {
  const uint8_t* p = Take(2);
  return static_cast<int16_t>((p[0] << 8) | p[1]);
}

uint32_t ByteReader::U32() {
  const uint8_t* p = Take(4);
  // The casts come before the shifts: a plain byte is promoted to int, and a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int32_t ByteReader::I32() { return static_cast<int32_t>(U32()); }

double ByteReader::F64() {
  // Two statements, because within one expression the order of the two reads would not be fixed
  // and the halves could be swapped.
  uint64_t hi = U32();
  uint64_t lo = U32();
  uint64_t u = (hi << 32) | lo;
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

TypeID ByteReader::ID() {
  int32_t n = I32();
  // A negative length must be caught before the cast to size_t, which would turn it into a huge
  // one.
  if (n < 0) Fail("negative ID length");
  if (n == 0) return Code();
  const uint8_t* p = Take(static_cast<size_t>(n));
  return StringIDToTypeID(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
}

std::string ByteReader::CountedText() {
  int32_t n = I32();
  if (n < 0) Fail("negative text length");
  const uint8_t* p = Take(static_cast<size_t>(n));
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::string ByteReader::UnicodeText() {
  int32_t n = I32();
  if (n < 0) Fail("negative text length");
  // Each unit takes two bytes, so with 6 bytes left a count of 4 is refused before the loop
  // starts.
  if (static_cast<size_t>(n) > remaining() / 2) Fail("text longer than the data");
  std::string text;
  bool ended = false;
  // The loop runs through all n units even after the text has ended, so that the cursor lands on
  // the next field.
  for (int32_t i = 0; i < n; ++i) {
    // Texts are narrowed to 8 bits and end at a zero; a unit whose low byte is zero
    // (U+4700) ends the text too, so no name carries a NUL it could not be written with.
    const uint16_t unit = static_cast<uint16_t>(I16());
    if ((unit & 0xFF) == 0) ended = true;
    if (!ended) text.push_back(static_cast<char>(unit & 0xFF));
  }
  return text;
}

Descriptor ByteReader::DescriptorBody(TypeID* classID) {
  // Objects and lists share this counter, so the limit holds for any mix of them. A throw leaves
  // it raised, which does no harm as the read is given up.
  if (++depth_ > kMaxDepth) Fail("descriptor nested too deeply");
  UnicodeText();
  TypeID cls = ID();
  if (classID) *classID = cls;
  int32_t count = I32();
  // An item takes more than one byte, so a count above the bytes left cannot be true. This is a
  // coarse early check; Take still stops a smaller false count.
  if (count < 0 || static_cast<size_t>(count) > remaining()) Fail("bad item count");
  Descriptor d;
  for (int32_t i = 0; i < count; ++i) {
    TypeID key = ID();
    TypeID type = Code();
    d.Put(key, ValueBody(type));
  }
  --depth_;
  return d;
}

Value ByteReader::ValueBody(TypeID type) {
  switch (type) {
    case typeInteger:
      return Value::Integer(I32());
    case typeFloat:
      return Value::Float(F64());
    case typeUnitFloat: {
      // The unit is read in its own statement because C++ does not fix the order in which
      // arguments are evaluated. The enumerated case below does the same with its type.
      TypeID unit = Code();
      return Value::UnitFloat(unit, F64());
    }
    case typeChar:
      return Value::String(UnicodeText());
    case typeBoolean:
      return Value::Boolean(U8() != 0);
    case typeObject:
    case typeGlobalObject: {
      TypeID cls = 0;
      Descriptor d = DescriptorBody(&cls);
      return type == typeObject ? Value::Object(cls, std::move(d))
                                : Value::GlobalObject(cls, std::move(d));
    }
    case typeEnumerated: {
      TypeID enumType = ID();
      return Value::Enumerated(enumType, ID());
    }
    case typeObjectReference:
      return Value::Ref(ReferenceBody());
    case typeType:
    case typeGlobalClass: {
      UnicodeText();
      TypeID cls = ID();
      return type == typeType ? Value::Class(cls) : Value::GlobalClass(cls);
    }
    case typeAlias:
      return Value::Alias(CountedText());
    case typeRawData: {
      int32_t n = I32();
      if (n < 0) Fail("negative data length");
      // Take checks the length before the vector is made, so a false length fails without
      // allocating for it.
      const uint8_t* p = Take(static_cast<size_t>(n));
      return Value::Data(std::vector<uint8_t>(p, p + n));
    }
    case typeValueList: {
      if (++depth_ > kMaxDepth) Fail("list nested too deeply");
      int32_t count = I32();
      if (count < 0 || static_cast<size_t>(count) > remaining()) Fail("bad list count");
      List l;
      for (int32_t i = 0; i < count; ++i) {
        TypeID itemType = Code();
        l.Append(ValueBody(itemType));
      }
      --depth_;
      return Value::ListOf(std::move(l));
    }
    default:
      Fail("unknown value type '" + FourCCText(type) + "'");
  }
}

// References hold no nested values, so they need no depth count.
Reference ByteReader::ReferenceBody() {
  int32_t count = I32();
  if (count < 0 || static_cast<size_t>(count) > remaining()) Fail("bad reference count");
  Reference r;
  for (int32_t i = 0; i < count; ++i) {
    RefElement e;
    e.form = Code();
    UnicodeText();
    e.desiredClass = ID();
    switch (e.form) {
      case formClass:
        break;
      case formEnumerated:
        e.enumType = ID();
        e.enumValue = ID();
        break;
      case formIdentifier:
        e.identifier = static_cast<uint32_t>(I32());
        break;
      case formIndex:
        e.index = static_cast<uint32_t>(I32());
        break;
      case formName:
        e.name = UnicodeText();
        break;
      case formOffset:
        e.offset = I32();
        break;
      case formProperty:
        e.property = ID();
        break;
      default:
        Fail("unknown reference form '" + FourCCText(e.form) + "'");
    }
    r.Append(std::move(e));
  }
  return r;
}

Descriptor UnflattenDescriptor(const uint8_t* data, size_t size) {
  // Null with size 0 is let through and fails at the version read, as data that ends early.
  if (data == nullptr && size != 0)
    throw HostFailure(kBadParameter, "read descriptor: no data");
  ByteReader r(data, size);
  int32_t version = r.I32();
  if (version != kFormatVersion)
    throw HostFailure(kBadParameter,
                      "read descriptor: format version " + std::to_string(version) + ", expected 16");
  Descriptor d = r.DescriptorBody();
  // The descriptor must fill the data exactly; even one padding byte at the end is refused.
  if (r.remaining() != 0)
    throw HostFailure(kBadParameter, "read descriptor: " + std::to_string(r.remaining()) +
                                         " bytes after the descriptor");
  return d;
}

}  // namespace tessela::hostapp
