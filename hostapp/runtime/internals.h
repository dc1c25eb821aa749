// State behind the suites: the live objects handed across the plug-in boundary
// (so that a freed or foreign pointer is answered with an error code instead of a
// crash), fault injection, suite bookkeeping, the recorder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessela/hostapp/host.h"

// The opaque types of host_api.h, defined on the host side.
struct TsHandleRec {
  std::vector<uint8_t> bytes;
  int32_t lock = 0;
};
struct TsZString {
  std::string text;
};
struct TsFileSpec {
  std::string path;
};

namespace tessela::hostapp {

// Objects of one kind that plug-ins hold: made here, checked on every use, freed
// here; what a plug-in never frees is freed with the host.
template <typename T>
class LiveObjects {
 public:
  LiveObjects() = default;
  LiveObjects(const LiveObjects&) = delete;
  LiveObjects& operator=(const LiveObjects&) = delete;
  ~LiveObjects() { Clear(); }

  T* Add(std::unique_ptr<T> object) {
    T* p = object.release();
    live_.emplace(p, std::unique_ptr<T>(p));
    return p;
  }
  template <typename... Args>
  T* Make(Args&&... args) {
    return Add(std::make_unique<T>(std::forward<Args>(args)...));
  }
  T* Find(const void* p) const {
    auto it = live_.find(static_cast<const T*>(p));
    return it == live_.end() ? nullptr : it->second.get();
  }
  bool Free(const void* p) { return live_.erase(static_cast<const T*>(p)) != 0; }
  size_t Count() const { return live_.size(); }
  void Clear() { live_.clear(); }

 private:
  std::unordered_map<const T*, std::unique_ptr<T>> live_;
};

struct Host::Internals {
  LiveObjects<Descriptor> descriptors;
  LiveObjects<Reference> references;
  LiveObjects<List> lists;
  LiveObjects<TsHandleRec> handles;
  LiveObjects<TsZString> strings;

  struct EventFault {
    SPErr code;
    int remaining;  // -1: always
  };
  std::map<TypeID, EventFault> eventFaults;
  std::map<std::string, SPErr> suiteFaults;

  std::map<std::string, int> acquisitions;  // per suite name, ever
  std::map<std::string, int> outstanding;   // per suite name, not released yet

  int playDepth = 0;
  bool recording = false;
  std::vector<RecordedStep> recorded;
  intptr_t mainWindow = 0;
  FileStepPolicy fileSteps;
  PlayOrigin topLevelOrigin = PlayOrigin::Outside;  // of the play at depth 1
  // The message of a Stop step that a plug-in played during the top-level play,
  // which then ends as stopped rather than failed; unset while none did.
  std::optional<std::string> nestedStop;
};

using ActiveHostScope = PluginCallScope;

// The basic suite and the table of suites behind AcquireSuite.
const SPBasicSuite* BasicSuite();
const void* FindHostSuite(const std::string& name, int32_t version);

// Suite tables of the runtime (suites_*.cpp).
const PSActionDescriptorProcs* DescriptorProcs();
const PSActionReferenceProcs* ReferenceProcs();
const PSActionListProcs* ListProcs();
const PSActionControlProcs* ActionControlProcs();
const PSBasicActionControlProcs* BasicActionControlProcs();
const PSDescriptorRegistryProcs* RegistryProcs();
const PSHandleProcs* HandleProcs();
const PSUIHooksProcs* UIHooksProcs();
const ASZStringProcs* ZStringProcs();
const SPPluginsProcs* PluginsProcs();
const PSGetPathProcs* GetPathProcs();
// The interface hooks' display service (suite_display.cpp).
SPErr DisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                    void* platformContext);

// Every position of a suite that the host leaves out answers this.
SPErr NotImplemented();

// Runs a suite function body, turning every exception into a result code: nothing
// may be thrown into plug-in code.
template <typename F>
SPErr Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const HostFailure& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  } catch (...) {
    return kHostInternalError;
  }
}

// Where raw data sits under an address key in d, nested objects and lists included
// ("'TSAL' item 2 > 'TSDt'"); empty when nowhere.
std::string AddressKeyPath(const Descriptor& d);

// The internals of the host currently served, or nullptr.
Host::Internals* ServedInternals();

}  // namespace tessela::hostapp
