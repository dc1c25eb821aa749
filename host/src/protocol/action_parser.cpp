/*
 * Decodes a compressed action set block into a tree of effects, commands and descriptor values.
 * ParseActionSet opens the stream and passes one ActionReader down through the set, effect and
 * command readers; descriptors then recurse through Value into each item's ReadValue. Fields have
 * no markers between them, so they must be read in exactly the stored order. Every reading returns
 * false on failure, and the reader keeps the first failure with its place for the report.
 */
#include "tessela/protocol/action_parser.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace tessela::protocol {

namespace {

// Codes and IDs come from outside data; keep them readable in messages.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\'') {
      out += static_cast<char>(c);
    } else {
      // A backslash, x, two hex digits and the closing zero need five bytes; a TAB, for example,
      // becomes \x09.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Quoted(const std::string& text) { return "'" + Printable(text) + "'"; }

bool EndsWithAtn(const std::string& name) {
  // A name that is nothing but the ending is left alone, so stripping it cannot produce an empty
  // name.
  if (name.size() <= 4) return false;
  const char* tail = name.data() + name.size() - 4;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return tail[0] == '.' && lower(tail[1]) == 'a' && lower(tail[2]) == 't' && lower(tail[3]) == 'n';
}

}  // namespace

// ---------------------------------------------------------------------------
// Primitive readings
// ---------------------------------------------------------------------------

bool ActionReader::Fail(const std::string& what) {
  // The first failure is the one reported. Callers further up may fail again while unwinding
  // without overwriting its message or offset.
  if (failed_) return false;
  failed_ = true;
  std::string where;
  for (const auto& place : path_) where += place + ": ";
  report_.message = where + what;
  report_.offset = stream_.decodedCount();
  return false;
}

// After a failure nothing more is taken from the stream, so callers can chain readings with || and
// check once.
bool ActionReader::Read(void* buffer, std::size_t n) {
  if (failed_) return false;
  const int result = stream_.ReadBytes(buffer, n);
  if (result == Z_OK) return true;
  if (result == Z_STREAM_END) return Fail("the data ends early");
  // This also covers stored bytes running out at the limit before the compressed stream has ended,
  // which the stream returns as Z_BUF_ERROR.
  return Fail("the data is damaged (inflate error " + std::to_string(result) + ")");
}

bool ActionReader::Byte(uint8_t& out) { return Read(&out, 1); }

bool ActionReader::Flag(bool& out) {
  uint8_t b = 0;
  if (!Byte(b)) return false;
  out = b != 0;
  return true;
}

bool ActionReader::Short(int16_t& out) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  // High byte first, with the sign kept: FF FE reads as -2.
  out = static_cast<int16_t>((b[0] << 8) | b[1]);
  return true;
}

bool ActionReader::Int(int32_t& out) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  // Shifting unsigned values keeps a set top bit from overflowing a signed int; FF FF FF FF reads
  // as -1.
  out = static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  return true;
}

bool ActionReader::Double(double& out) {
  uint8_t b[8];
  if (!Read(b, 8)) return false;
  uint64_t bits = 0;
  // Collects the bytes high end first, then reinterprets the bits: 3F F0 followed by six zero
  // bytes gives 1.0.
  for (uint8_t byte : b) bits = (bits << 8) | byte;
  out = std::bit_cast<double>(bits);
  return true;
}

bool ActionReader::Code(std::string& out) {
  char b[4];
  if (!Read(b, 4)) return false;
  out.assign(b, 4);
  return true;
}

// Reads n bytes in pieces, so a length that claims more than the data holds fails
// at the end of the data instead of reserving its claim up front.
bool ActionReader::Text(std::string& out, int32_t n) {
  if (n < 0) return Fail("negative length " + std::to_string(n));
  out.clear();
  char piece[4096];
  while (n > 0) {
    const int32_t take = n < static_cast<int32_t>(sizeof piece) ? n : static_cast<int32_t>(sizeof piece);
    if (!Read(piece, static_cast<std::size_t>(take))) return false;
    out.append(piece, static_cast<std::size_t>(take));
    n -= take;
  }
  return true;
}

bool ActionReader::Bytes(std::vector<uint8_t>& out, int32_t n) {
  std::string text;
  if (!Text(text, n)) return false;
  out.assign(text.begin(), text.end());
  return true;
}

bool ActionReader::CountedText(std::string& out) {
  int32_t n = 0;
  return Int(n) && Text(out, n);
}

bool ActionReader::ID(std::string& out) {
  int32_t n = 0;
  if (!Int(n)) return false;
  // A zero length does not mean an empty ID: it announces a four-character code. Any other length
  // is that of a string ID, and a negative one fails in Text.
  return n == 0 ? Code(out) : Text(out, n);
}

bool ActionReader::UnicodeText(std::string& out) {
  int32_t n = 0;
  if (!Int(n)) return false;
  if (n < 0) return Fail("negative length " + std::to_string(n));
  out.clear();
  bool ended = false;
  uint8_t piece[4096];
  // The length counts two-byte units, and doubling it in 64 bits avoids overflow. Both this total
  // and the piece size are even, so no unit is split between two pieces.
  int64_t remaining = int64_t{n} * 2;
  while (remaining > 0) {
    const std::size_t take = remaining < static_cast<int64_t>(sizeof piece) ? static_cast<std::size_t>(remaining) : sizeof piece;
    if (!Read(piece, take)) return false;
    for (std::size_t i = 0; i + 1 < take; i += 2) {
      // Units after the terminating zero are still read from the stream but dropped, so that the
      // next field starts at the right place.
      if (ended) break;
      if (piece[i] == 0 && piece[i + 1] == 0) {
        ended = true;
      } else {
        // Of each pair only the second, low byte is kept: 00 41 adds "A".
        out += static_cast<char>(piece[i + 1]);
      }
    }
    remaining -= static_cast<int64_t>(take);
  }
  return true;
}

bool ActionReader::Count(int32_t& out) {
  if (!Int(out)) return false;
  // A negative count reads as an empty collection, unlike a negative text length, which is a
  // failure.
  if (out < 0) out = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Descriptors and values
// ---------------------------------------------------------------------------

bool ActionReader::Descriptor(DescriptorRecord& record) {
  // Descriptors and lists contain each other through Value, so both take a Nest; the limit bounds
  // how deep the recursion can use the stack.
  Nest nest(*this);
  if (!nest.ok()) return Fail("values nest deeper than " + std::to_string(kMaxNesting) + " levels");
  int32_t count = 0;
  if (!UnicodeText(record.className) || !ID(record.classID) || !Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string key, type;
    if (!ID(key)) return false;
    Where where(*this, "key " + Quoted(key));
    if (!Code(type)) return false;
    std::unique_ptr<DescriptorItem> item;
    if (!Value(type, false, item)) return false;
    item->key = std::move(key);
    record.items.Append(item.get());
    // Ownership passes to the array only once Append has returned; if it throws, the unique_ptr
    // still deletes the item.
    item.release();
  }
  return true;
}

// On success item is set; on failure it is null and the reader holds the reason. A partly read
// value is thus discarded, while the items appended before it stay in the record.
bool ActionReader::Value(const std::string& typeCode, bool inList, std::unique_ptr<DescriptorItem>& item) {
  const int32_t kind = ItemKindForCode(typeCode);
  if (kind < 0) return Fail("unknown value type " + Quoted(typeCode));
  if (inList && kind == kItemalis) return Fail("a list cannot hold an 'alis' element");
  item = MakeItem(kind);
  if (!item->ReadValue(*this)) {
    item.reset();
    return false;
  }
  return true;
}

// The length is stored beside the bytes; a negative one fails in Bytes.
bool Itemalis::ReadValue(ActionReader& reader) {
  return reader.Int(length) && reader.Bytes(data, length);
}

bool Itembool::ReadValue(ActionReader& reader) { return reader.Flag(value); }

bool Itemdoub::ReadValue(ActionReader& reader) { return reader.Double(value); }

bool Itemenum::ReadValue(ActionReader& reader) { return reader.ID(enumType) && reader.ID(value); }

bool Itemlong::ReadValue(ActionReader& reader) { return reader.Int(value); }

bool Itemobj::ReadValue(ActionReader& reader) {
  int32_t count = 0;
  if (!reader.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string formCode;
    if (!reader.Code(formCode)) return false;
    const int32_t form = RefFormForCode(formCode);
    if (form < 0) return reader.Fail("unknown reference form " + Quoted(formCode));
    std::unique_ptr<RefItem> element = MakeRef(form);
    // The class name of a reference element is read and dropped.
    std::string className;
    // Every form starts with the class name and class ID, so they are read here and ReadValue
    // handles only what is particular to the form.
    if (!reader.UnicodeText(className) || !reader.ID(element->classID) || !element->ReadValue(reader))
      return false;
    reference.Append(element.get());
    element.release();
  }
  return true;
}

bool ItemObjc::ReadValue(ActionReader& reader) {
  object = std::make_unique<DescriptorRecord>();
  return reader.Descriptor(*object);
}

bool ItemTEXT::ReadValue(ActionReader& reader) { return reader.UnicodeText(text); }

bool Itemtype::ReadValue(ActionReader& reader) {
  std::string storedName;  // read and dropped
  return reader.UnicodeText(storedName) && reader.ID(classID);
}

bool ItemUntF::ReadValue(ActionReader& reader) { return reader.Code(unit) && reader.Double(value); }

bool ItemVlLs::ReadValue(ActionReader& reader) {
  // Counts the list itself as a level, so lists holding lists reach the limit just as nested
  // descriptors do.
  ActionReader::Nest nest(reader);
  if (!nest.ok())
    return reader.Fail("values nest deeper than " + std::to_string(ActionReader::kMaxNesting) + " levels");
  int32_t count = 0;
  if (!reader.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    ActionReader::Where where(reader, "list element " + std::to_string(i + 1));
    std::string type;
    if (!reader.Code(type)) return false;
    std::unique_ptr<DescriptorItem> element;
    // Passing true for inList refuses 'alis' elements, which a descriptor accepts.
    if (!reader.Value(type, true, element)) return false;
    elements.Append(element.get());
    element.release();
  }
  return true;
}

// The class ID has already been read by Itemobj::ReadValue and this form stores nothing more.
bool RefClss::ReadValue(ActionReader&) { return true; }

bool RefEnmr::ReadValue(ActionReader& reader) { return reader.ID(enumType) && reader.ID(value); }

bool Refindx::ReadValue(ActionReader& reader) { return reader.Int(index); }

bool Refname::ReadValue(ActionReader& reader) { return reader.UnicodeText(name); }

bool Refprop::ReadValue(ActionReader& reader) { return reader.ID(property); }

bool Refrele::ReadValue(ActionReader& reader) { return reader.Int(offset); }

// ---------------------------------------------------------------------------
// The set file
// ---------------------------------------------------------------------------

namespace {

// Appends a new, empty object before it is filled, so that a failure further down
// leaves a consistent partial tree for the owner to delete.
template <typename T>
T* AppendNew(PtrArray<T>& array) {
  auto object = std::make_unique<T>();
  array.Append(object.get());
  return object.release();
}

bool ReadCommand(ActionReader& reader, Action& action) {
  std::string kind;
  if (!reader.Flag(action.expanded) || !reader.Flag(action.enabled) || !reader.Flag(action.withDialog) ||
      !reader.Byte(action.dialogOptions) || !reader.Code(kind))
    return false;
  // Only events named by a string ID are accepted; the counted text read next would be wrong for
  // another kind.
  if (kind != "TEXT") return reader.Fail("the event is not given by string ID (event kind " + Quoted(kind) + ")");
  if (!reader.CountedText(action.event)) return false;
  ActionReader::Where where(reader, "command \"" + Printable(action.event) + "\"");
  int32_t flag = 0;
  if (!reader.CountedText(action.title) || !reader.Int(flag)) return false;
  // The flag tells whether a descriptor follows: -1 means yes, and 0 leaves action.descriptor
  // unset.
  if (flag == 0) return true;
  if (flag != -1) return reader.Fail("descriptor flag " + std::to_string(flag) + " is neither -1 nor 0");
  action.descriptor = std::make_unique<DescriptorRecord>();
  return reader.Descriptor(*action.descriptor);
}

bool ReadEffect(ActionReader& reader, ActionSet& effect) {
  int32_t count = 0;
  if (!reader.Short(effect.functionKey) || !reader.Flag(effect.shiftKey) || !reader.Flag(effect.commandKey) ||
      !reader.Short(effect.colour) || !reader.UnicodeText(effect.name))
    return false;
  ActionReader::Where where(reader, "effect \"" + Printable(effect.name) + "\"");
  if (!reader.Flag(effect.expanded) || !reader.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    ActionReader::Where place(reader, "command " + std::to_string(i + 1));
    // The command belongs to the effect before it is read, so after a failure the last command may
    // be only partly filled.
    Action* action = AppendNew(effect.commands);
    if (!ReadCommand(reader, *action)) return false;
  }
  return true;
}

bool ReadSetFile(ActionReader& reader, ActionFile& file) {
  int32_t version = 0;
  if (!reader.Int(version)) return false;
  // Checked before anything else is read, since the field order below is that of version 16.
  if (version != 16) return reader.Fail("version " + std::to_string(version) + " (only version 16 is read)");
  int32_t count = 0;
  if (!reader.UnicodeText(file.name)) return false;
  // Removes the file ending in either case: "Set.ATN" has 7 characters and is cut to 3, "Set".
  if (EndsWithAtn(file.name)) file.name.resize(file.name.size() - 4);
  if (!reader.Flag(file.expanded) || !reader.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    ActionReader::Where where(reader, "effect " + std::to_string(i + 1));
    ActionSet* effect = AppendNew(file.effects);
    if (!ReadEffect(reader, *effect)) return false;
  }
  return true;
}

}  // namespace

// Returns true only when the whole set was read. On failure file keeps the part read so far, so
// callers must look at the result before using it. The report may be null and is written only on
// failure; limit caps how many stored bytes are taken from block.
bool ParseActionSet(const uint8_t* block, ActionFile& file, ParseReport* report, std::size_t limit) {
  ModuleStream stream;
  if (!stream.Open(block, kSetStart, limit)) {
    if (report) *report = {"the set block cannot be opened", 0};
    return false;
  }
  ActionReader reader(stream);
  bool ok = false;
  // Counts come from the data, so the growing tree can exhaust memory or a container's maximum
  // size; both end as an ordinary failure with ok still false.
  try {
    ok = ReadSetFile(reader, file);
  } catch (const std::bad_alloc&) {
    reader.Fail("out of memory");
  } catch (const std::length_error&) {
    reader.Fail("too many elements");
  }
  stream.Close();
  // The message and offset were recorded when the failure happened, so closing the stream first
  // does not affect them.
  if (!ok && report) *report = reader.report();
  return ok;
}

}  // namespace tessela::protocol
