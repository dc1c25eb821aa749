// The entry frame every Tessela plug-in is built on: the process-wide entry state,
// the table of host suites acquired lazily and released at the end of every entry
// call, and the one exception type that carries host result codes inside a plug-in.
//
// Each plug-in library is linked with hidden visibility, so each one keeps its own
// copy of this state even when several are loaded into one host process.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "tessela/host_api.h"

namespace tessela::frame {

// A host result code travelling inside a plug-in. Codes from suite access keep all
// 32 bits; codes from descriptor, reference, list and play operations are cut to
// 16 bits, the width the host reports them in. Never thrown across the boundary:
// only the entry point turns it into its return value.
class HostError : public std::exception {
 public:
  static HostError FromSuite(SPErr code) { return HostError(code, false); }
  static HostError FromOperation(SPErr code) { return HostError(static_cast<int16_t>(code), true); }
  SPErr code() const noexcept { return code_; }
  bool isOperationCode() const noexcept { return narrow_; }
  const char* what() const noexcept override;

 private:
  HostError(SPErr code, bool narrow) : code_(code), narrow_(narrow) {}
  SPErr code_;
  bool narrow_;
  mutable std::string text_;
};

// Process-wide entry state, overwritten at the start of every entry call.
struct EntryState {
  const SPBasicSuite* basic = nullptr;
  SPPluginRef self = nullptr;
};
EntryState& Entry();

// One host suite: its function table (empty until acquired), the version asked
// for, the name, and the code of the last acquisition attempt.
struct HostSuite {
  const void* procs = nullptr;
  int32_t version;
  const char* name;
  SPErr lastCode = 0;
};

// The sixteen-suite table, in this order in every plug-in, then the suites that
// individual plug-ins need beyond it.
enum SuiteIndex : int {
  kDescriptorSuite,
  kActionControlSuite,
  kReferenceSuite,
  kListSuite,
  kRegistrySuite,
  kHandleSuite,
  kUIHooksSuite,
  kZStringSuite,
  kAccessSuite,
  kGetFileListSuite,
  kBufferSuite,
  kChannelPortsSuite,
  kRuntimeSuite,
  kPropertySuite,
  kAliasSuite,
  kResourceSuite,
  kTableSize,  // the table proper ends here
  kBasicActionControlSuite = kTableSize,
  kPluginsSuite,
  kGetPathSuite,
  kSuiteCount
};

HostSuite& SuiteRecord(SuiteIndex index);

// Returns the suite's function table, acquiring it first. Raises 'Parm' when no
// basic suite is stored, and the acquisition's code when it fails (the record keeps
// the code, and the next call tries again).
const void* GetSuite(HostSuite& suite);

// Releases every acquired suite, in table order.
void ReleaseAll();

// Stores the basic suite and own reference of a new entry call.
void BeginEntry(const SPBasicSuite* basic, SPPluginRef self);

// Releases all suites when the entry call leaves, on every path.
class EntryScope {
 public:
  EntryScope(const SPBasicSuite* basic, SPPluginRef self) { BeginEntry(basic, self); }
  ~EntryScope() { ReleaseAll(); }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
};

// The code an entry call reports for the exception being handled (call it only
// inside a catch block): a host error keeps its code, running out of memory is
// kMemFullErr, and anything else is 'Parm', the host's "program error".
SPErr CodeOfCurrentException() noexcept;

// Runs body, turning whatever it throws into a code: nothing crosses the boundary.
template <typename Body>
SPErr GuardedCall(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return CodeOfCurrentException();
  }
}

// The whole of an automation plug-in's PluginMain: a null message is refused with
// 'Parm' (every plug-in answers it so; there is no basic suite to work with), the
// entry scope covers the body, and the body's exceptions become its code.
template <typename Body>
SPErr AutomationEntry(void* message, Body&& body) noexcept {
  if (message == nullptr) return kErrParm;
  const auto* data = static_cast<const SPMessageData*>(message);
  EntryScope scope(data->basic, data->self);
  return GuardedCall(body);
}

// A filter's result is 16 bits wide: a code that does not fit (such as 'Parm') is
// reported as kParamErr.
int16_t FilterResult(SPErr code) noexcept;

// The same for a filter plug-in's start call: a null record is refused with
// kParamErr, the 16-bit form of the same answer.
template <typename Body>
int16_t FilterEntry(FilterRecord* record, Body&& body) noexcept {
  if (record == nullptr) return kParamErr;
  EntryScope scope(record->sSPBasic, static_cast<SPPluginRef>(record->plugInRef));
  return FilterResult(GuardedCall(body));
}

template <typename Procs>
const Procs& Suite(SuiteIndex index) {
  return *static_cast<const Procs*>(GetSuite(SuiteRecord(index)));
}

inline const PSActionDescriptorProcs& Descriptors() { return Suite<PSActionDescriptorProcs>(kDescriptorSuite); }
inline const PSActionReferenceProcs& References() { return Suite<PSActionReferenceProcs>(kReferenceSuite); }
inline const PSActionListProcs& Lists() { return Suite<PSActionListProcs>(kListSuite); }
inline const PSActionControlProcs& ActionControl() { return Suite<PSActionControlProcs>(kActionControlSuite); }
inline const PSBasicActionControlProcs& BasicActionControl() {
  return Suite<PSBasicActionControlProcs>(kBasicActionControlSuite);
}
inline const PSDescriptorRegistryProcs& Registry() { return Suite<PSDescriptorRegistryProcs>(kRegistrySuite); }
inline const PSHandleProcs& Handles() { return Suite<PSHandleProcs>(kHandleSuite); }
inline const PSUIHooksProcs& UIHooks() { return Suite<PSUIHooksProcs>(kUIHooksSuite); }
inline const ASZStringProcs& ZStrings() { return Suite<ASZStringProcs>(kZStringSuite); }
inline const PSChannelPortsProcs& ChannelPorts() { return Suite<PSChannelPortsProcs>(kChannelPortsSuite); }
inline const SPPluginsProcs& Plugins() { return Suite<SPPluginsProcs>(kPluginsSuite); }
inline const PSGetPathProcs& GetPath() { return Suite<PSGetPathProcs>(kGetPathSuite); }

// Raise a descriptor/reference/list/play failure (16-bit) when code is not 0.
inline void CheckOp(SPErr code) {
  if (code != 0) throw HostError::FromOperation(code);
}

// Compares caller and selector texts through the basic suite, as the host expects.
bool IsEqual(const char* a, const char* b);

// Converts a string ID with the host's service (action control suite).
TypeID StringID(const char* id);

}  // namespace tessela::frame

// Exports from a plug-in library: only these two symbols are visible.
#define TS_EXPORT extern "C" __attribute__((visibility("default")))
