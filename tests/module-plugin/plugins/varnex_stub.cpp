// Stand-in for Corvane Varnex in the module tests. It answers Varnex's event the way
// Varnex's data channel does (taking the caller's record, asking the other modules
// for theirs, reading the blocks) and writes down what it saw in the host's
// descriptor registry for the test to read. How it answers is set by the test.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/module_data.h"
#include "stub_protocol.h"
#include "tessela/frame.h"
#include "tessela/protocol/action_parser.h"
#include "tessela/protocol/module_stream.h"

namespace {

namespace frame = tessela::frame;
using namespace varnex;

// This int and the next serve as distinct addresses; nothing here reads their values.
// AcceptCallerRecord is given this one, and Record then checks that callbackData holds it.
int gRunContext;     // what the stand-in stores into the caller's record
int gCallbackData;   // what it sends with its requests

struct Answer {
  int32_t kind;
  bool carriedData;
};
// At file level because OnModuleData is passed as a plain function and captures nothing. DoIt
// clears it before asking, or answers to an earlier call would be listed again.
std::vector<Answer> gAnswers;

// Keeps the kind and the outcome of the address comparison, not the pointer, so the list does not
// depend on how long the record lives.
void OnModuleData(ModuleRecord* record) {
  gAnswers.push_back({record->kind, record->callbackData == &gCallbackData});
}

// Owns one descriptor and frees it on leaving the scope, by return or exception alike. Copying is
// deleted because two owners would free the same handle twice.
class Descriptor {
 public:
  Descriptor() { frame::CheckOp(frame::Descriptors().Make(&d_)); }
  // Takes over an existing handle. Null is allowed: DoIt passes it when no instructions are
  // registered, and HasKey then answers false for whatever is asked.
  explicit Descriptor(PIActionDescriptor d) : d_(d) {}
  ~Descriptor() {
    if (d_) frame::Descriptors().Free(d_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  PIActionDescriptor get() const { return d_; }
  // Gives up ownership, so the destructor finds null and the handle outlives this object.
  PIActionDescriptor release() {
    PIActionDescriptor d = d_;
    d_ = nullptr;
    return d;
  }

 private:
  PIActionDescriptor d_ = nullptr;
};

// Addresses travel as text because PutLong takes 32 bits, too few for a 64-bit pointer.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// {"a", "b"} gives "a|b". An empty list and a list of one empty text both give "".
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
  return out;
}

// A block that the stream refuses to open gives no lines, just like a block without lines.
std::vector<std::string> Lines(const uint8_t* block, uint8_t start, std::size_t limit) {
  std::vector<std::string> lines;
  ModuleStream stream;
  if (!stream.Open(block, start, limit)) return lines;
  while (auto line = stream.ReadLine()) lines.push_back(*line);
  return lines;
}

bool HasKey(PIActionDescriptor d, TypeID key) {
  int32_t has = 0;
  return d && frame::Descriptors().HasKey(d, key, &has) == 0 && has;
}

// -1 stands for a null descriptor, an absent key or a failing call; 0 means present but empty.
int32_t DataLength(PIActionDescriptor d, TypeID key) {
  int32_t length = -1;
  if (!HasKey(d, key) || frame::Descriptors().GetDataLength(d, key, &length) != 0) return -1;
  return length;
}

void PutText(PIActionDescriptor d, TypeID key, const std::string& text) {
  frame::CheckOp(frame::Descriptors().PutString(d, key, text.c_str()));
}

void PutLong(PIActionDescriptor d, TypeID key, int32_t value) {
  frame::CheckOp(frame::Descriptors().PutInteger(d, key, value));
}

// The count lives in the registry, not in a static: without the entry it is 0, and the next call
// becomes number 1.
int32_t RegistryCount() {
  PIActionDescriptor stored = nullptr;
  int32_t count = 0;
  if (frame::Registry().Get(stub::kCallCount, &stored) == 0 && stored) {
    frame::Descriptors().GetInteger(stored, stub::kCount, &count);
    frame::Descriptors().Free(stored);
  }
  return count;
}

// Writes down the parameters, then the caller's record if there is one, then the about blocks.
// Fields of a part that did not come stay absent, so the test can tell "not sent" from "sent
// empty".
void Record(PIActionParameters& params, PIActionDescriptor call) {
  const auto& procs = frame::Descriptors();
  PIActionDescriptor p = params.descriptor;
  PutLong(call, stub::kDialogOption, params.playInfo);
  uint32_t keys = 0;
  // No descriptor, or a failing count, gives -1; a descriptor without keys gives 0.
  PutLong(call, stub::kKeyCount, p && procs.GetCount(p, &keys) == 0 ? static_cast<int32_t>(keys) : -1);
  if (HasKey(p, kKeyModuleName)) {
    char name[256] = "";
    procs.GetString(p, kKeyModuleName, name, sizeof name);
    PutText(call, stub::kModuleName, name);
  }
  PutLong(call, stub::kDataLength, DataLength(p, kKeyModuleData));
  int32_t merge = 0;
  if (HasKey(p, stub::kMergeFlag) && procs.GetBoolean(p, stub::kMergeFlag, &merge) == 0)
    procs.PutBoolean(call, stub::kMergeFlag, merge);

  if (ModuleRecord* record = AcceptCallerRecord(p, &gRunContext)) {
    procs.PutBoolean(call, stub::kContextKept, record->callbackData == &gRunContext);
    PutText(call, stub::kRecordAddress, Hex(record));
    PutText(call, stub::kIdentityAddress, Hex(record->identity));
    PutText(call, stub::kEntriesAddress, Hex(record->entries));
    PutText(call, stub::kDescriptionsAddress, Hex(record->descriptions));
    PutLong(call, stub::kKind, record->kind);
    PutLong(call, stub::kEntryCount, record->entryCount);
    std::vector<std::string> names, sets;
    for (int32_t e = 0; e < record->entryCount; ++e) {
      const ModuleEntry& entry = record->entries[e];
      names.emplace_back(entry.name);
      for (int32_t s = 0; s < entry.setCount; ++s) {
        ActionFile file;
        // A set that does not parse keeps its place: three sets with a bad second one give
        // "A|!refused|C".
        sets.push_back(ParseActionSet(entry.sets[s], file) ? file.name : "!refused");
      }
    }
    PutText(call, stub::kEntryNames, Joined(names));
    PutText(call, stub::kSetNames, Joined(sets));
    // No length is passed for the record's identity, so reading stops where the stream itself
    // finds the end. The about block below is limited to its known size.
    PutText(call, stub::kIdentityLines, Joined(Lines(record->identity, kIdentityStart, ModuleStream::kUnbounded)));
  }

  if (HasKey(p, kKeyIdentity)) {
    const int32_t length = DataLength(p, kKeyIdentity);
    PutLong(call, stub::kAboutIdentity, length);
    PutLong(call, stub::kAboutPicture, DataLength(p, kKeyAboutPicture));
    PutLong(call, stub::kAboutAlternate, DataLength(p, kKeyAboutAlternate));
    // Also keeps -1 away from the cast below, which would turn it into an enormous vector size.
    if (length > 0) {
      std::vector<uint8_t> identity(static_cast<std::size_t>(length));
      procs.GetData(p, kKeyIdentity, identity.data());
      const auto lines = Lines(identity.data(), kIdentityStart, identity.size());
      PutText(call, stub::kAboutFirstLine, lines.empty() ? "" : lines[0]);
    }
  }
}

// Record must come first, since two of the answers overwrite params.descriptor. The call is
// registered before the answer is chosen, so a call told to fail is written down too.
SPErr DoIt(PIActionParameters& params) {
  const auto& procs = frame::Descriptors();
  PIActionDescriptor stored = nullptr;
  frame::Registry().Get(stub::kInstructions, &stored);
  Descriptor instructions(stored);
  auto instruction = [&](TypeID key, int32_t fallback) {
    int32_t value = fallback;
    if (HasKey(instructions.get(), key)) procs.GetInteger(instructions.get(), key, &value);
    return value;
  };

  Descriptor call;
  Record(params, call.get());

  int32_t requestOthers = 0;
  if (HasKey(instructions.get(), stub::kRequestOthers))
    procs.GetBoolean(instructions.get(), stub::kRequestOthers, &requestOthers);
  if (requestOthers) {
    std::string loaded;
    if (HasKey(instructions.get(), stub::kLoadedNames)) {
      char text[512] = "";
      procs.GetString(instructions.get(), stub::kLoadedNames, text, sizeof text);
      // The outer bars make the search match whole names: "|Foo|Bar|" contains "|Bar|" but not
      // "|Ba|".
      loaded = "|" + std::string(text) + "|";
    }
    int32_t kind = instruction(stub::kCallerKind, -1);
    if (kind < 0) {
      ModuleRecord* record = AcceptCallerRecord(params.descriptor, &gRunContext);
      kind = record ? record->kind : kNoModuleKind;
    }
    gAnswers.clear();
    RequestOtherModules(&OnModuleData, &gCallbackData, kind, [&](const char* name) {
      return loaded.find("|" + std::string(name) + "|") != std::string::npos;
    });
    std::vector<std::string> kinds;
    // Stays true when nobody answers; the empty kAnswers text shows that case.
    bool allCarried = true;
    for (const Answer& a : gAnswers) {
      kinds.push_back(std::to_string(a.kind));
      allCarried = allCarried && a.carriedData;
    }
    PutText(call.get(), stub::kAnswers, Joined(kinds));
    procs.PutBoolean(call.get(), stub::kAnswerContexts, allCarried);
  }

  // The entry is registered before the counter, so the count does not run ahead of the entries.
  const int32_t count = RegistryCount() + 1;
  frame::Registry().Register((stub::kCallPrefix + std::to_string(count)).c_str(), call.get(), 0);
  Descriptor counter;
  PutLong(counter.get(), stub::kCount, count);
  frame::Registry().Register(stub::kCallCount, counter.get(), 0);

  switch (instruction(stub::kAnswer, 0)) {
    case 1:
      params.descriptor = nullptr;
      return kNoErr;
    case 2:
      return instruction(stub::kFailCode, kUserCanceled);
    default: {
      Descriptor result;
      PutText(result.get(), stub::C("Echo"), "stand-in");
      frame::CheckOp(procs.PutBoolean(result.get(), stub::kMergeFlag, 1));
      // Released after the last checked call, so a failure before this point still frees the
      // result.
      params.descriptor = result.release();
      return kNoErr;
    }
  }
}

}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return frame::AutomationEntry(message, [&]() -> SPErr {
    // Other callers and selectors get kNoErr before the cast, as their message need not be a
    // PSActionsPlugInMessage.
    if (!frame::IsEqual(caller, "PS Photoshop") || !frame::IsEqual(selector, "Do It")) return kNoErr;
    auto* m = static_cast<PSActionsPlugInMessage*>(message);
    return m->actionParameters ? DoIt(*m->actionParameters) : kErrParm;
  });
}
