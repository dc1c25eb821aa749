// Refuses hosts the way the module plug-ins do: "Reload" answers -30900 for a host
// whose name contains "Elements" or whose major version is below 10.
#include <cstring>

#include "tessela/frame.h"

using namespace tessela::frame;

namespace {
// Accepts or refuses the host when it is sent "Reload", and answers 0 to other calls. PluginMain
// passes that call to Reload, which uses GetApplication to fetch the host's name and then its
// version, one property at a time. The name is checked first, so a refusal by name never asks for
// the version.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

PIActionDescriptor GetApplication(TypeID property) {
  PIActionReference ref = nullptr;
  CheckOp(References().Make(&ref));
  References().PutProperty(ref, C("Prpr"), property);
  References().PutEnumerated(ref, C("capp"), C("Ordn"), C("Trgt"));
  PIActionDescriptor answer = nullptr;
  SPErr code = ActionControl().Get(&answer, ref);
  // Freed before the code is checked, so that a failed Get does not leave the reference behind.
  References().Free(ref);
  CheckOp(code);
  return answer;
}

SPErr Reload() {
  const auto& d = Descriptors();
  PIActionDescriptor name = GetApplication(C("HstN"));
  char text[256] = {0};
  d.GetString(name, C("HstN"), text, sizeof text);
  d.Free(name);
  if (std::strstr(text, "Elements")) return kPlugInHostInsufficient;
  PIActionDescriptor version = GetApplication(C("HstV"));
  PIActionDescriptor object = nullptr;
  TypeID cls = 0;
  // Stays 0 when the version object cannot be read, and 0 is below 10, so such a host is refused.
  int32_t major = 0;
  if (d.GetObject(version, C("HstV"), &cls, &object) == 0) {
    d.GetInteger(object, C("VrsM"), &major);
    d.Free(object);
  }
  d.Free(version);
  return major < 10 ? kPlugInHostInsufficient : 0;
}
}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    if (IsEqual(caller, "SP Access") && IsEqual(selector, "Reload")) return Reload();
    return 0;
  });
}
