// Action files: the host's binary action format (version 16), the same format module
// set blocks carry once unpacked. The host writes the steps it recorded into one and
// replays the commands of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/host.h"

namespace tessela::cli {

struct ActionCommand {
  TypeID event = 0;
  std::string title;
  bool enabled = true;
  bool withDialog = false;
  bool hasDescriptor = false;
  hostapp::Descriptor descriptor;
};

struct ActionEffect {
  std::string name;
  std::vector<ActionCommand> commands;
};

struct ActionFileContent {
  std::string setName;
  std::vector<ActionEffect> effects;
};

// The bytes of an action file. Events with a string ID are stored by it (the form
// module set blocks need); other events by their four-character code.
std::vector<uint8_t> EncodeActionFile(const ActionFileContent& content);

// Reads an action file; throws HostFailure naming the offset and what was wrong.
ActionFileContent DecodeActionFile(const std::vector<uint8_t>& bytes);

// One effect made of the steps the host recorded; each step's title is its event's
// name for people (the plug-in's name for a plug-in's event).
ActionEffect EffectFromRecordedSteps(hostapp::Host& host, const std::string& name,
                                     const std::vector<hostapp::RecordedStep>& steps);

// Whole-file helpers; throw HostFailure naming the file. The bytes are written to a
// temporary beside path that the caller commits.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
hostapp::TemporaryFile StageFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tessela::cli
