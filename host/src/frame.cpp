/*
 * Keeps the plug-in's link to the host: the basic suite pointer and a table of further suites
 * fetched on first use. BeginEntry has to run before the first GetSuite call, which otherwise
 * throws HostError. A suite stays cached in the shared table until ReleaseAll hands it back. The
 * error helpers turn exceptions and wide codes into results that can be returned to a C caller.
 */
#include "tessela/frame.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace tessela::frame {

const char* HostError::what() const noexcept {
  if (text_.empty()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "host error %d", static_cast<int>(code_));
    // Stored in the exception itself, so the returned pointer outlives buf, which ends with this
    // block.
    text_ = buf;
  }
  return text_.c_str();
}

namespace {
EntryState gEntry;

// SuiteRecord indexes this table directly, so the rows must stay in the order of SuiteIndex.
HostSuite gSuites[kSuiteCount] = {
    {nullptr, kPSActionDescriptorSuiteVersion, kPSActionDescriptorSuite},
    {nullptr, kPSActionControlSuiteVersion, kPSActionControlSuite},
    {nullptr, kPSActionReferenceSuiteVersion, kPSActionReferenceSuite},
    {nullptr, kPSActionListSuiteVersion, kPSActionListSuite},
    {nullptr, kPSDescriptorRegistrySuiteVersion, kPSDescriptorRegistrySuite},
    {nullptr, kPSHandleSuiteVersion, kPSHandleSuite},
    {nullptr, kPSUIHooksSuiteVersion, kPSUIHooksSuite},
    {nullptr, kASZStringSuiteVersion, kASZStringSuite},
    {nullptr, kSPAccessSuiteVersion, kSPAccessSuite},
    {nullptr, kPSGetFileListSuiteVersion, kPSGetFileListSuite},
    {nullptr, kPSBufferSuiteVersion, kPSBufferSuite},
    {nullptr, kPSChannelPortsSuiteVersion, kPSChannelPortsSuite},
    {nullptr, kSPRuntimeSuiteVersion, kSPRuntimeSuite},
    {nullptr, kPSPropertySuiteVersion, kPSPropertySuite},
    {nullptr, kPSAliasSuiteVersion, kPSAliasSuite},
    {nullptr, kPSResourceSuiteVersion, kPSResourceSuite},
    {nullptr, kPSBasicActionControlSuiteVersion, kPSBasicActionControlSuite},
    {nullptr, kSPPluginsSuiteVersion, kSPPluginsSuite},
    {nullptr, kPSGetPathSuiteVersion, kPSGetPathSuite},
};
}  // namespace

EntryState& Entry() { return gEntry; }

HostSuite& SuiteRecord(SuiteIndex index) { return gSuites[index]; }

void BeginEntry(const SPBasicSuite* basic, SPPluginRef self) {
  gEntry.basic = basic;
  gEntry.self = self;
}

const void* GetSuite(HostSuite& suite) {
  if (suite.procs != nullptr) return suite.procs;
  if (gEntry.basic == nullptr) throw HostError::FromSuite(kErrParm);
  const void* procs = nullptr;
  suite.lastCode = gEntry.basic->AcquireSuite(suite.name, suite.version, &procs);
  if (suite.lastCode != 0) throw HostError::FromSuite(suite.lastCode);
  if (procs == nullptr) {
    // A host that reports success without a table would crash us later.
    suite.lastCode = kErrParm;
    throw HostError::FromSuite(kErrParm);
  }
  // Cached only after both checks, so a failed attempt is tried again on the next call.
  suite.procs = procs;
  return procs;
}

void ReleaseAll() {
  for (auto& suite : gSuites) {
    // Skipping suites that were not acquired keeps releases paired with acquires; clearing procs
    // makes the next GetSuite acquire afresh.
    if (suite.procs == nullptr) continue;
    if (gEntry.basic != nullptr) gEntry.basic->ReleaseSuite(suite.name, suite.version);
    suite.procs = nullptr;
  }
}

// Call only from inside a catch handler: the bare throw rethrows the current exception, and
// without one the program terminates.
SPErr CodeOfCurrentException() noexcept {
  try {
    throw;
  } catch (const HostError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  } catch (...) {
    return kErrParm;
  }
}

// Codes outside 16 bits would be cut to an unrelated number: 65536 would become 0 and read as
// success, so kParamErr is returned instead.
int16_t FilterResult(SPErr code) noexcept {
  if (code >= INT16_MIN && code <= INT16_MAX) return static_cast<int16_t>(code);
  return kParamErr;
}

bool IsEqual(const char* a, const char* b) {
  if (gEntry.basic == nullptr || a == nullptr || b == nullptr) return false;
  return gEntry.basic->IsEqual(a, b) != 0;
}

TypeID StringID(const char* id) {
  TypeID type = 0;
  CheckOp(ActionControl().StringIDToTypeID(id, &type));
  return type;
}

}  // namespace tessela::frame
