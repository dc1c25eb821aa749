/*
 * Converts between the in-memory form of an action set and its binary file form, and builds an
 * effect from steps the host recorded. Encoding and decoding walk the same layout: version, set
 * name, effects, and for each effect its commands. WriteCommand and ReadCommand, like
 * EncodeActionFile and DecodeActionFile, must therefore change together, field for field. Some
 * bytes are written as zero and skipped on reading, so their values do not survive a round trip.
 * Bad input ends in a HostFailure.
 */
#include "action_file.h"

#include "tessela/hostapp/descriptor_io.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::cli {

using hostapp::ByteReader;
using hostapp::ByteWriter;
using hostapp::HostFailure;

namespace {

// Written by the encoder and the only version the decoder accepts.
constexpr int32_t kActionFileVersion = 16;
constexpr TypeID kEventByStringID = typeChar;   // 'TEXT'
constexpr TypeID kEventByCode = typeInteger;    // 'long'
// Marks that a descriptor comes next; 0 means none, and the reader rejects other values.
constexpr int32_t kDescriptorFollows = -1;

// Writes the event in one of two forms, each led by a tag that tells ReadCommand how to go on: a
// counted string ID if the event has one, otherwise the bare code.
void WriteCommand(ByteWriter& w, const ActionCommand& command) {
  w.U8(0);  // expanded
  w.U8(command.enabled ? 1 : 0);
  w.U8(command.withDialog ? 1 : 0);
  w.U8(0);  // dialog options
  std::string stringID;
  if (hostapp::TypeIDToStringID(command.event, stringID)) {
    w.Code(kEventByStringID);
    w.CountedText(stringID);
  } else {
    w.Code(kEventByCode);
    w.Code(command.event);
  }
  w.CountedText(command.title);
  if (!command.hasDescriptor) {
    // The command ends with this flag, so no descriptor bytes may follow it.
    w.I32(0);
    return;
  }
  w.I32(kDescriptorFollows);
  // A recorded command's descriptor is of the event's class.
  w.DescriptorBody(command.descriptor, command.event);
}

// Reads the fields in the order WriteCommand puts them. The skipped bytes still have to be
// consumed, or the following fields would be read from the wrong place.
ActionCommand ReadCommand(ByteReader& r) {
  ActionCommand command;
  r.U8();  // expanded
  command.enabled = r.U8() != 0;
  command.withDialog = r.U8() != 0;
  r.U8();  // dialog options
  const TypeID kind = r.Code();
  if (kind == kEventByStringID) {
    command.event = hostapp::StringIDToTypeID(r.CountedText());
  } else if (kind == kEventByCode) {
    command.event = r.Code();
  } else {
    // The length of an unknown form is not known, so reading cannot go on behind it. The offset in
    // the message is the one after the tag.
    throw HostFailure(kBadParameter, "action file: a command names its event in an unknown form " +
                                         hostapp::FourCCText(kind) + " at offset " + std::to_string(r.offset()));
  }
  command.title = r.CountedText();
  const int32_t flag = r.I32();
  if (flag == kDescriptorFollows) {
    command.descriptor = r.DescriptorBody();
    command.hasDescriptor = true;
  } else if (flag != 0) {
    throw HostFailure(kBadParameter, "action file: bad descriptor flag " + std::to_string(flag) +
                                         " at offset " + std::to_string(r.offset()));
  }
  return command;
}

// Guards the loops below against absurd counts: with 5 bytes left, a count of 6 throws before an
// element is read. The argument what only names the count in the message.
int32_t ReadCount(ByteReader& r, const char* what) {
  const int32_t n = r.I32();
  // Each element takes at least one byte: a larger count cannot be real.
  if (n < 0) return 0;
  if (static_cast<size_t>(n) > r.remaining())
    throw HostFailure(kBadParameter, std::string("action file: ") + what + " count " + std::to_string(n) +
                                         " runs past the end of the file");
  return n;
}

}  // namespace

std::vector<uint8_t> EncodeActionFile(const ActionFileContent& content) {
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  w.I32(kActionFileVersion);
  w.UnicodeText(content.setName);
  w.U8(0);  // expanded
  // Each count precedes its elements, as the decoder has no end marker to look for.
  w.I32(static_cast<int32_t>(content.effects.size()));
  for (const ActionEffect& effect : content.effects) {
    w.I16(0);  // function key
    w.U8(0);   // shift
    w.U8(0);   // command key
    w.I16(0);  // colour
    w.UnicodeText(effect.name);
    w.U8(0);   // expanded
    w.I32(static_cast<int32_t>(effect.commands.size()));
    for (const ActionCommand& command : effect.commands) WriteCommand(w, command);
  }
  return bytes;
}

ActionFileContent DecodeActionFile(const std::vector<uint8_t>& bytes) {
  ByteReader r(bytes.data(), bytes.size());
  const int32_t version = r.I32();
  // Checked before anything else is read, since the layout that follows is known for this version
  // only.
  if (version != kActionFileVersion)
    throw HostFailure(kBadParameter, "action file: version " + std::to_string(version) + " (only " +
                                         std::to_string(kActionFileVersion) + " is read)");
  ActionFileContent content;
  content.setName = r.UnicodeText();
  r.U8();  // expanded
  const int32_t effects = ReadCount(r, "effect");
  for (int32_t e = 0; e < effects; ++e) {
    ActionEffect effect;
    r.I16();  // function key
    r.U8();   // shift
    r.U8();   // command key
    r.I16();  // colour
    effect.name = r.UnicodeText();
    r.U8();   // expanded
    const int32_t commands = ReadCount(r, "command");
    for (int32_t c = 0; c < commands; ++c) effect.commands.push_back(ReadCommand(r));
    // Reached only after the effect's commands were all read; a failure throws and returns no
    // partial content.
    content.effects.push_back(std::move(effect));
  }
  return content;
}

ActionEffect EffectFromRecordedSteps(hostapp::Host& host, const std::string& name,
                                     const std::vector<hostapp::RecordedStep>& steps) {
  ActionEffect effect;
  effect.name = name;
  for (const hostapp::RecordedStep& step : steps) {
    ActionCommand command;
    command.event = step.event;
    // The title is taken from the first source that knows the event: the plug-in that handles it,
    // the host's own command table, or at last the event's ID as text.
    if (const hostapp::LoadedPlugin* plugin = host.plugins().FindByEvent(step.event))
      command.title = plugin->displayName();
    else if (const hostapp::CommandDef* def = hostapp::FindCommand(step.event))
      command.title = def->name;
    else
      command.title = hostapp::IDText(step.event);
    // Only the display option counts as showing a dialog; other options are stored as false. The
    // command stays enabled by default.
    command.withDialog = step.dialogOption == kDialogDisplay;
    command.hasDescriptor = step.hasDescriptor;
    // The steps are only borrowed, so the command gets a copy of its own.
    if (step.hasDescriptor) command.descriptor = step.descriptor.Clone();
    effect.commands.push_back(std::move(command));
  }
  return effect;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // A file above the script size limit is refused by the same helper that names the file in its
  // errors.
  return hostapp::ReadRegularFile(path, hostapp::kMaxScriptFileBytes, "Read the action file");
}

hostapp::TemporaryFile StageFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  hostapp::TemporaryFile file(path, "Write the action file");
  file.Write(bytes.data(), bytes.size());
  // Closed before it is handed out, so the content is written by the time the caller commits it.
  file.Close();
  return file;
}

}  // namespace tessela::cli
