// Varnex's side of the module exchange: taking the record of the module that
// started the run, and asking the other installed modules for theirs. The records
// arrive through a ModuleDataCallback that the catalogue supplies.
#pragma once

#include <cstdint>
#include <functional>

#include "modules/module_record.h"
#include "tessela/host_api.h"
#include "tessela/live_address.h"

namespace varnex {

// Varnex's event, played by the modules.
inline constexpr const char* kVarnexEventID = "Corvane Corvane Varnex";

// Keys of the exchange.
inline constexpr TypeID kKeyModuleName = TS_FOURCC('T', 'S', 'M', 'd');  // the module's plug-in name
// The three address keys carry 8 bytes each, listed as live by the side that hands
// them out (tessela/live_address.h); the host refuses them from outside.
inline constexpr TypeID kKeyModuleData = tessela::kKeyCallerRecord;  // the record's address
inline constexpr const char* kGetModuleDataKey = tessela::kCallbackKey;  // the callback's address
inline constexpr const char* kCallbackDataKey = tessela::kCallbackDataKey;  // the callback's context
// The about request.
inline constexpr TypeID kKeyIdentity = TS_FOURCC('I', 'd', 'n', 't');
inline constexpr TypeID kKeyAboutPicture = TS_FOURCC('T', 'S', 'A', 'b');
inline constexpr TypeID kKeyAboutAlternate = TS_FOURCC('T', 'S', 'A', 'l');

// The event by which a module of each kind is asked for its record. The Acuity
// family answers for all three of its entries through its first one.
struct ModuleKindEvent {
  int32_t kind;
  const char* event;
};
inline constexpr ModuleKindEvent kModuleKindEvents[] = {
    {kModuleKindCore, "Tessela Core 2"},
    {kModuleKindTint, "Tessela Tint 2"},
    {kModuleKindAcuity, "Tessela Acuity Source 2"},
};

// The record of the calling module named by 'TSDt' in the run's parameters, with
// runContext stored in its first field; nullptr when the key is missing, does not
// hold exactly 8 bytes, or names a record that no module lists as live for its
// current start (then nothing is written).
ModuleRecord* AcceptCallerRecord(PIActionDescriptor parameters, void* runContext);

// Tells whether the catalogue already holds a module of the given name.
using ModuleLoadedCheck = std::function<bool(const char* name)>;

// Asks the module answering eventName for its record, unless isLoaded says the
// catalogue has it already. The module calls callback(record) during the play, with
// callbackData in the record's first field. The play's result is not looked at: a
// module that is missing or fails simply contributes nothing. The callback and its
// data are listed as live for the play's duration only.
void RequestModuleData(const char* eventName, ModuleDataCallback callback, void* callbackData,
                       const ModuleLoadedCheck& isLoaded = {});

// Asks the modules of every kind but callerKind, in kind order (kind 0: all three).
void RequestOtherModules(ModuleDataCallback callback, void* callbackData, int32_t callerKind,
                         const ModuleLoadedCheck& isLoaded = {});

}  // namespace varnex
