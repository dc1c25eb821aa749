// A small automation plug-in built on the entry frame, built twice ("Frame Probe A"
// and "B") so that tests can see what the frame does inside a real plug-in library.
//
// "Do It" reads the integer 'actn' of its descriptor:
//   1  use the descriptor suite twice; answer 'same' = both uses got one table
//   2  play the event named by the text 'othr' (the other probe) with 'actn' = 3, then
//      answer 'self' = the entry state still holds this plug-in's reference and
//      'kept' = the suite acquired before the nested call is still held
//   3  answer 'name' = this plug-in's name from the host's name service
//   4  hand no descriptor back
//   5  fail with 'code'
//   6  answer 'file' = this plug-in's file path from the host
//   7  throw std::runtime_error, 8 std::bad_alloc, 9 an int, 10 the host error 'code'
//      (what the entry wrapper has to turn into a code)
// and records the frame's own view in the answer: 'acqd' = the number of suites it
// holds at the end of the work (before the release step).
#include <cstring>
#include <new>
#include <stdexcept>

#include "tessela/frame.h"

using namespace tessela::frame;

namespace {

constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

int HeldSuites() {
  int n = 0;
  for (int i = 0; i < kSuiteCount; ++i) n += SuiteRecord(static_cast<SuiteIndex>(i)).procs ? 1 : 0;
  return n;
}

SPErr DoIt(PIActionParameters* params) {
  const auto& d = Descriptors();
  int32_t action = 0;
  if (params->descriptor) d.GetInteger(params->descriptor, C("actn"), &action);
  PIActionDescriptor answer = nullptr;
  CheckOp(d.Make(&answer));
  switch (action) {
    case 1: {
      const void* first = &Descriptors();
      const void* second = &Descriptors();
      d.PutBoolean(answer, C("same"), first == second);
      break;
    }
    case 2: {
      char other[256] = {0};
      CheckOp(d.GetString(params->descriptor, C("othr"), other, sizeof other));
      SPPluginRef self = Entry().self;
      const void* held = SuiteRecord(kDescriptorSuite).procs;
      PIActionDescriptor request = nullptr;
      CheckOp(d.Make(&request));
      d.PutInteger(request, C("actn"), 3);
      PIActionDescriptor reply = nullptr;
      SPErr code = ActionControl().Play(&reply, StringID(other), request, kDialogSilent);
      d.Free(request);
      if (reply) {
        char name[256] = {0};
        if (d.GetString(reply, C("name"), name, sizeof name) == 0) d.PutString(answer, C("othN"), name);
        d.Free(reply);
      }
      d.PutInteger(answer, C("nest"), code);
      d.PutBoolean(answer, C("self"), Entry().self == self);
      d.PutBoolean(answer, C("kept"), SuiteRecord(kDescriptorSuite).procs == held && held != nullptr);
      break;
    }
    case 3: {
      ASZString name = nullptr;
      CheckOp(UIHooks().GetPluginName(Entry().self, &name));
      char text[256] = {0};
      ZStrings().AsCString(name, text, sizeof text);
      ZStrings().Release(name);
      d.PutString(answer, C("name"), text);
      break;
    }
    case 4:
      d.Free(answer);
      params->descriptor = nullptr;
      return 0;
    case 5: {
      int32_t code = 0;
      d.GetInteger(params->descriptor, C("code"), &code);
      d.Free(answer);
      return code;
    }
    case 6: {
      SPPlatformFileSpec spec = nullptr;
      CheckOp(Plugins().GetPluginFileSpecification(Entry().self, &spec));
      char path[1024] = {0};
      CheckOp(GetPath().GetPathName(spec, path, sizeof path));
      d.PutString(answer, C("file"), path);
      break;
    }
    case 7:
      d.Free(answer);
      throw std::runtime_error("probe: not a host error");
    case 8:
      d.Free(answer);
      throw std::bad_alloc();
    case 9:
      d.Free(answer);
      throw 9;
    case 10: {
      int32_t code = 0;
      d.GetInteger(params->descriptor, C("code"), &code);
      d.Free(answer);
      throw HostError::FromSuite(code);
    }
    default:
      break;
  }
  d.PutInteger(answer, C("acqd"), HeldSuites());
  params->descriptor = answer;  // the host owns the one it handed in
  return 0;
}

}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    auto* m = static_cast<PSActionsPlugInMessage*>(message);
    if (IsEqual(caller, "PS Photoshop") && IsEqual(selector, "Do It")) {
      if (!m->actionParameters) throw HostError::FromSuite(kErrParm);
      return DoIt(m->actionParameters);
    }
    if (std::strcmp(caller ? caller : "", "Probe") == 0 && std::strcmp(selector ? selector : "", "Need Suite") == 0) {
      // Asks for a suite whatever the message carried: without a basic suite the
      // frame has to refuse.
      Descriptors();
    }
    return 0;
  });
}
