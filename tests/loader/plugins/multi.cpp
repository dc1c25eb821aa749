// An automation library with several entries sharing one entry point. "Do It"
// answers 'name' (the entry's name from the host), 'file' (its library path from the
// host) and 'Cnt ' (how many keys the play descriptor had).
#include "tessela/frame.h"

using namespace tessela::frame;

namespace {
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

SPErr DoIt(PIActionParameters* params) {
  const auto& d = Descriptors();
  uint32_t count = 0;
  if (params->descriptor) d.GetCount(params->descriptor, &count);
  PIActionDescriptor answer = nullptr;
  CheckOp(d.Make(&answer));
  ASZString name = nullptr;
  CheckOp(UIHooks().GetPluginName(Entry().self, &name));
  char text[256] = {0};
  ZStrings().AsCString(name, text, sizeof text);
  ZStrings().Release(name);
  d.PutString(answer, C("name"), text);
  SPPlatformFileSpec spec = nullptr;
  CheckOp(Plugins().GetPluginFileSpecification(Entry().self, &spec));
  char path[1024] = {0};
  CheckOp(GetPath().GetPathName(spec, path, sizeof path));
  d.PutString(answer, C("file"), path);
  d.PutInteger(answer, C("Cnt "), static_cast<int32_t>(count));
  params->descriptor = answer;
  return 0;
}
}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    auto* m = static_cast<PSActionsPlugInMessage*>(message);
    if (IsEqual(caller, "PS Photoshop") && IsEqual(selector, "Do It") && m->actionParameters)
      return DoIt(m->actionParameters);
    return 0;
  });
}
