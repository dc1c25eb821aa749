// HistogramCurves: turns level mappings ("Blue,Shadow,5": move the blue channel's
// measured shadow level to 5) into one Curves adjustment of the target document,
// applied as the history state "Histogram Curves". Names in a mapping are the
// levels a Histogram filter step left in the registry entry "CVDictionary".
//
// A mapping the step cannot read stops the step with an error that names the
// element: a recorded action with a typo should tell the user rather than apply
// part of the curves silently and leave a different image than the one recorded.
#include <cstdint>
#include <string>
#include <vector>

#include "mapping.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace {

using namespace tessela::frame;
using namespace tessela::curves;

constexpr const char kDictionaryKey[] = "CVDictionary";
constexpr const char kHistoryName[] = "Histogram Curves";
constexpr uint32_t kTextLimit = 256;
// The scripting system's code for a parameter it cannot use.
constexpr SPErr kBadMapping = -1715;

struct RunState {
  Dictionary dictionary;
  std::vector<MappingPoint> points;
  bool showCurves = false;
  SPErr code = 0;
  std::string message;  // why the step failed, for the host to show
};

void ReadDictionary(Dictionary& dictionary) {
  DescriptorOwner entry;
  if (Registry().Get(kDictionaryKey, entry.out()) != 0 || !entry) return;
  ListOwner list;
  if (Descriptors().GetList(entry.get(), code::keyValues, list.out()) != 0 || !list) return;
  uint32_t count = 0;
  Lists().GetCount(list.get(), &count);
  for (uint32_t i = 0; i < count; ++i) {
    TypeID cls = 0;
    DescriptorOwner object;
    if (Lists().GetObject(list.get(), i, &cls, object.out()) != 0 || !object) continue;
    std::string name;
    if (!ReadString(object.get(), code::keyName, kTextLimit, name)) continue;
    int32_t level = 0;
    if (Descriptors().GetInteger(object.get(), code::keyValue, &level) != 0) continue;
    dictionary.levels[name] = level;
    TypeID type = 0, channel = 0;
    if (Descriptors().GetEnumerated(object.get(), code::keyChannel, &type, &channel) == 0)
      dictionary.channels[name] = channel;
  }
}

// Reads every mapping; stops at the first that cannot be read and records why.
void ParseMapping(PIActionDescriptor parameters, RunState& state) {
  if (parameters == nullptr) return;
  ListOwner list;
  if (Descriptors().GetList(parameters, code::keyCurvesMapping, list.out()) == 0 && list) {
    uint32_t count = 0;
    Lists().GetCount(list.get(), &count);
    for (uint32_t i = 0; i < count; ++i) {
      std::string text;
      if (!ReadListString(list.get(), i, kTextLimit, text)) continue;
      ParsedMapping parsed = ParseMappingElement(text, state.dictionary);
      if (auto* error = std::get_if<std::string>(&parsed)) {
        state.code = kBadMapping;
        state.message = "Histogram Curves: Mapping element " + std::to_string(i + 1) + " \"" + text +
                        "\": " + *error;
        return;
      }
      state.points.push_back(std::get<MappingPoint>(parsed));
    }
  }
  int32_t show = 0;
  if (Descriptors().GetBoolean(parameters, code::keyShowCurves, &show) == 0) state.showCurves = show != 0;
}

DescriptorOwner BuildChannelCurve(TypeID channel, const ChannelMap& map) {
  DescriptorOwner adjustment = MakeDescriptor();
  ReferenceOwner reference = MakeReference();
  References().PutEnumerated(reference.get(), code::keyChannel, code::keyChannel, channel);
  Descriptors().PutReference(adjustment.get(), code::keyChannel, reference.get());
  ListOwner curve = MakeList();
  for (const auto& [input, output] : map) {
    DescriptorOwner point = MakeDescriptor();
    Descriptors().PutFloat(point.get(), code::keyHorizontal, input);
    Descriptors().PutFloat(point.get(), code::keyVertical, output);
    Lists().PutObject(curve.get(), code::classPoint, point.get());
  }
  Descriptors().PutList(adjustment.get(), code::keyCurve, curve.get());
  return adjustment;
}

// Plays one Curves adjustment carrying a curve for every channel with points.
SPErr ApplyCurves(RunState& state) {
  const ChannelCurves curves = BuildChannelMaps(state.points);
  ListOwner adjustments = MakeList();
  const std::pair<TypeID, const ChannelMap*> channels[] = {
      {code::keyRed, &curves.red}, {code::keyGreen, &curves.green}, {code::keyBlue, &curves.blue}};
  for (const auto& [code, map] : channels) {
    if (map->empty()) continue;
    DescriptorOwner adjustment = BuildChannelCurve(code, *map);
    Lists().PutObject(adjustments.get(), code::classCurvesAdjustment, adjustment.get());
  }
  DescriptorOwner step = MakeDescriptor();
  Descriptors().PutList(step.get(), code::keyAdjustment, adjustments.get());
  DescriptorOwner result;
  const SPErr code = ActionControl().Play(result.out(), code::eventCurves, step.get(),
                                          state.showCurves ? kDialogDisplay : kDialogSilent);
  if (code != 0) {
    // A refused or cancelled Curves step is the outcome of this step too.
    state.code = code;
    if (result) ReadString(result.get(), code::keyMessage, 1024, state.message);
  }
  return code;
}

// Entered from the host: nothing may be thrown back.
SPErr ApplyCurvesProc(void* data) {
  auto& state = *static_cast<RunState*>(data);
  const SPErr code = GuardedCall([&] { return ApplyCurves(state); });
  if (code != 0 && state.code == 0) state.code = code;
  return code;
}

DescriptorOwner WriteCurvesParameters(const RunState& state) {
  DescriptorOwner parameters = MakeDescriptor();
  ListOwner list = MakeList();
  for (const MappingPoint& point : state.points) Lists().PutString(list.get(), FormatMapping(point).c_str());
  Descriptors().PutList(parameters.get(), code::keyCurvesMapping, list.get());
  Descriptors().PutBoolean(parameters.get(), code::keyShowCurves, state.showCurves ? 1 : 0);
  return parameters;
}

// The host owns the descriptor in the action parameters, the one it passed in as
// well as the one left there.
void HandBack(PIActionParameters* parameters, DescriptorOwner descriptor) {
  if (parameters != nullptr) parameters->descriptor = descriptor.release();
}

DescriptorOwner ErrorDescriptor(const std::string& message) {
  DescriptorOwner descriptor = MakeDescriptor();
  Descriptors().PutString(descriptor.get(), code::keyMessage, message.c_str());
  return descriptor;
}

SPErr Run(PIActionParameters* parameters) {
  RunState state;
  ReadDictionary(state.dictionary);
  ParseMapping(parameters != nullptr ? parameters->descriptor : nullptr, state);
  if (state.code != 0) {
    HandBack(parameters, ErrorDescriptor(state.message));
    return state.code;
  }

  ReferenceOwner document = MakeReference();
  References().PutEnumerated(document.get(), code::classDocument, code::typeOrdinal, code::enumTarget);
  ZStringOwner name;
  ZStrings().MakeFromCString(kHistoryName, sizeof kHistoryName - 1, name.out());
  const SPErr code = ActionControl().SuspendHistory(document.get(), ApplyCurvesProc, &state, name.get());
  if (state.code != 0 || code != 0) {
    const SPErr failure = state.code != 0 ? state.code : code;
    if (failure != kUserCanceled) {
      if (state.message.empty())
        state.message = "Histogram Curves: the history step could not be made (error " +
                        std::to_string(failure) + ")";
      HandBack(parameters, ErrorDescriptor(state.message));
    }
    return failure;
  }
  HandBack(parameters, WriteCurvesParameters(state));
  return 0;
}

}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    if (!IsEqual(caller, "PS Photoshop") || !IsEqual(selector, "Do It")) return 0;
    return Run(static_cast<PSActionsPlugInMessage*>(message)->actionParameters);
  });
}
