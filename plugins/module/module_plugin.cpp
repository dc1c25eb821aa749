// A module plug-in: carries one effect library (module_library.h) and hands it to
// Varnex. Built three times from this one source, once per module data set.
//
//   "SP Interface"/"About"  Varnex shows its About box with the module's identity
//   "SP Access"/"Reload"    refuses hosts it was not made for
//   "PS Photoshop"/"Do It"  answers Varnex's request for the record, or starts
//                           Varnex with the record when chosen from the menu
#include <cstring>

#include "module_library.h"
#include "tessela/frame.h"
#include "tessela/live_address.h"
#include "tessela/protocol/keys.h"
#include "tessela/queries/host_queries.h"

namespace tessela::module {
namespace {

namespace frame = tessela::frame;
using protocol::ModuleRecord;
namespace queries = tessela::queries;

constexpr std::size_t kNameCapacity = 256;

// A descriptor this plug-in made or was handed back from a play, freed on every path.
class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  ~OwnedDescriptor() { reset(); }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  PIActionDescriptor get() const { return d_; }
  PIActionDescriptor* out() { return &d_; }
  PIActionDescriptor release() {
    PIActionDescriptor d = d_;
    d_ = nullptr;
    return d;
  }
  void reset() {
    if (d_ != nullptr) frame::Descriptors().Free(d_);
    d_ = nullptr;
  }

 private:
  PIActionDescriptor d_ = nullptr;
};

ModuleRecord MakeRecord(void* callbackData) {
  ModuleRecord record{};
  record.callbackData = callbackData;
  record.kind = kLibrary.kind;
  record.identity = kLibrary.identity;
  record.entries = kLibrary.entries;
  record.entryCount = kLibrary.entryCount;
  record.descriptions = kLibrary.descriptions;
  return record;
}

TypeID VarnexEvent() { return frame::StringID(protocol::kVarnexEventID); }

// The About box is Varnex's: it gets the identity block and both pictures.
SPErr About() {
  const auto& procs = frame::Descriptors();
  OwnedDescriptor request;
  frame::CheckOp(procs.Make(request.out()));
  frame::CheckOp(procs.PutData(request.get(), protocol::kKeyIdentity, kLibrary.identitySize, kLibrary.identity));
  frame::CheckOp(procs.PutData(request.get(), protocol::kKeyAboutPicture, kLibrary.aboutSize, kLibrary.about));
  frame::CheckOp(procs.PutData(request.get(), protocol::kKeyAboutAlternate, kLibrary.aboutAlternateSize,
                               kLibrary.aboutAlternate));
  OwnedDescriptor result;
  frame::ActionControl().Play(result.out(), VarnexEvent(), request.get(), kDialogDisplay);
  return kNoErr;
}

// The module was made for the full application from version 10 on.
SPErr HostCheck() {
  char name[kNameCapacity] = "";
  queries::HostName(name, sizeof name);
  if (std::strstr(name, "Elements") != nullptr) return kPlugInHostInsufficient;
  if (queries::HostMajorVersion() < 10) return kPlugInHostInsufficient;
  return kNoErr;
}

// Varnex asks for the record: call its callback once, hand nothing back. The
// callback is called only when Varnex lists it, with this context, as live for the
// request it is making now: an address from anywhere else is never called.
SPErr AnswerRequest(PIActionParameters& params, TypeID getKey) {
  PIActionDescriptor d = params.descriptor;
  void* callbackAddress = nullptr;
  SPErr code = frame::ReadAddress(d, getKey, callbackAddress);
  void* callbackData = nullptr;
  if (code == kNoErr) code = frame::ReadAddress(d, frame::StringID(protocol::kCallbackDataKey), callbackData);
  if (code != kNoErr) return code;
  if (!frame::IsLiveAddress(tessela::kPurposeCallback, callbackAddress, callbackData)) return kErrParm;

  ModuleRecord record = MakeRecord(callbackData);
  protocol::ModuleDataCallback callback = nullptr;
  std::memcpy(&callback, &callbackAddress, sizeof callback);
  callback(&record);

  params.descriptor = nullptr;
  params.recordInfo = 0;
  return kNoErr;
}

// The user chose the module (or a recorded step replays it): start Varnex with the
// record, and hand Varnex's parameters back so the host records them under this
// plug-in.
SPErr Start(PIActionParameters& params) {
  const auto& procs = frame::Descriptors();
  OwnedDescriptor made;
  PIActionDescriptor d = params.descriptor;
  if (d == nullptr) {
    frame::CheckOp(procs.Make(made.out()));
    d = made.get();
  }
  ModuleRecord record = MakeRecord(nullptr);

  char name[kNameCapacity] = "";
  ASZString hostName = nullptr;
  frame::CheckOp(frame::UIHooks().GetPluginName(frame::Entry().self, &hostName));
  const SPErr textCode = frame::ZStrings().AsCString(hostName, name, sizeof name);
  frame::ZStrings().Release(hostName);
  frame::CheckOp(textCode);
  frame::CheckOp(procs.PutString(d, protocol::kKeyModuleName, name));
  ModuleRecord* address = &record;
  frame::CheckOp(procs.PutData(d, protocol::kKeyModuleData, static_cast<int32_t>(sizeof address), &address));
  // Varnex writes into the record only while it is listed, for this play.
  const frame::LiveAddress live(tessela::kPurposeCallerRecord, address);
  if (live.code() != kNoErr) return live.code();

  OwnedDescriptor result;
  SPErr code = frame::ActionControl().Play(result.out(), VarnexEvent(), d, params.playInfo);
  if (code == kNoErr && result.get() == nullptr) code = kUserCanceled;
  if (code == kNoErr) {
    params.descriptor = result.release();
    params.recordInfo = 0;
  }
  return code;
}

SPErr DoIt(PSActionsPlugInMessage* message) {
  if (message == nullptr || message->actionParameters == nullptr) return kErrParm;
  PIActionParameters& params = *message->actionParameters;
  if (params.descriptor != nullptr) {
    const TypeID getKey = frame::StringID(protocol::kGetModuleDataKey);
    int32_t has = 0;
    if (frame::Descriptors().HasKey(params.descriptor, getKey, &has) == kNoErr && has)
      return AnswerRequest(params, getKey);
  }
  return Start(params);
}

SPErr Dispatch(const char* caller, const char* selector, void* message) {
  if (frame::IsEqual(caller, "SP Interface")) return frame::IsEqual(selector, "About") ? About() : kNoErr;
  if (frame::IsEqual(caller, "SP Access")) return frame::IsEqual(selector, "Reload") ? HostCheck() : kNoErr;
  if (frame::IsEqual(caller, "PS Photoshop") && frame::IsEqual(selector, "Do It"))
    return DoIt(static_cast<PSActionsPlugInMessage*>(message));
  return kNoErr;
}

}  // namespace
}  // namespace tessela::module

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return tessela::frame::AutomationEntry(
      message, [&] { return tessela::module::Dispatch(caller, selector, message); });
}
