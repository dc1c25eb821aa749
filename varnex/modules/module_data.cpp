#include "modules/module_data.h"

#include <cstring>

#include "tessela/frame.h"
#include "tessela/live_address.h"

namespace varnex {

namespace frame = tessela::frame;

namespace {

// A descriptor this side made (or received) and must free.
class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(PIActionDescriptor d) : d_(d) {}
  ~OwnedDescriptor() {
    if (d_ != nullptr) frame::Descriptors().Free(d_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  PIActionDescriptor get() const { return d_; }
  PIActionDescriptor* out() { return &d_; }

 private:
  PIActionDescriptor d_ = nullptr;
};

// Eight bytes holding a pointer value, as the exchange passes addresses.
template <typename T>
void PutAddress(const PSActionDescriptorProcs& procs, PIActionDescriptor d, TypeID key, T value, SPErr& code) {
  if (code != 0) return;
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  code = procs.PutData(d, key, static_cast<int32_t>(sizeof bytes), bytes);
}

}  // namespace

ModuleRecord* AcceptCallerRecord(PIActionDescriptor parameters, void* runContext) {
  if (parameters == nullptr) return nullptr;
  void* address = nullptr;
  if (frame::ReadAddress(parameters, kKeyModuleData, address) != 0) return nullptr;
  // Checked before the first write: only a record a module lists while it starts us.
  if (!frame::IsLiveAddress(tessela::kPurposeCallerRecord, address)) return nullptr;
  auto* record = static_cast<ModuleRecord*>(address);
  record->callbackData = runContext;
  return record;
}

void RequestModuleData(const char* eventName, ModuleDataCallback callback, void* callbackData,
                       const ModuleLoadedCheck& isLoaded) {
  if (isLoaded && isLoaded(eventName)) return;
  const auto& procs = frame::Descriptors();
  const auto& control = frame::ActionControl();

  OwnedDescriptor request;
  if (procs.Make(request.out()) != 0 || request.get() == nullptr) return;
  TypeID getKey = 0, dataKey = 0, event = 0;
  SPErr code = control.StringIDToTypeID(kGetModuleDataKey, &getKey);
  if (code == 0) code = control.StringIDToTypeID(kCallbackDataKey, &dataKey);
  if (code == 0) code = control.StringIDToTypeID(eventName, &event);
  PutAddress(procs, request.get(), getKey, callback, code);
  PutAddress(procs, request.get(), dataKey, callbackData, code);
  // Without the request keys the module would take the play for a start from its
  // menu entry and open another Varnex run; nothing is played then.
  if (code != 0) return;
  const frame::LiveAddress live(tessela::kPurposeCallback, reinterpret_cast<const void*>(callback), callbackData);
  if (live.code() != 0) return;

  OwnedDescriptor result;
  control.Play(result.out(), event, request.get(), kDialogSilent);
}

void RequestOtherModules(ModuleDataCallback callback, void* callbackData, int32_t callerKind,
                         const ModuleLoadedCheck& isLoaded) {
  for (const auto& entry : kModuleKindEvents) {
    if (entry.kind == callerKind) continue;
    RequestModuleData(entry.event, callback, callbackData, isLoaded);
  }
}

}  // namespace varnex
