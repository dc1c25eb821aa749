// Varnex's side of the module exchange: taking the record of the module that
// started the run, and asking the other installed modules for theirs. The records
// arrive through a ModuleDataCallback that the catalogue supplies.
#pragma once

#include <cstdint>
#include <functional>

#include "tessela/host_api.h"
#include "engine/shared_names.h"

namespace varnex {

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
