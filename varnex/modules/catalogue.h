// What Varnex knows about the installed effects during one run: the modules, their
// sets and effects, filled from the records the module plug-ins hand over and
// filtered by each entry's condition against the open document (or a target size).
#pragma once

#include <cstdint>
#include <string>

#include "engine/shared_names.h"
#include "modules/catalogue_condition.h"
#include "tessela/protocol/action_data.h"

namespace varnex {

struct RunContext;

// One loaded module.
class ActionModule {
 public:
  int32_t order = 0;        // the kind of the record it came from; sort key
  std::string name;         // the entry name, e.g. "Tessela Acuity Final 2"
  std::string helpFile;     // identity line 10: help document, relative to Varnex's folder
  std::string infoAddress;  // identity line 9: web address of the module's page
  PtrArray<ActionFile> sets;  // unique by name, in load order

  ActionFile* FindSet(const std::string& setName) const;
};

class ModuleCatalogue {
 public:
  PtrArray<ActionModule> modules;     // ascending by kind; stable within a kind
  PtrArray<std::string> descriptions; // effects point into these texts
  double lastWidth = 0;               // the size triple of the last load
  double lastHeight = 0;
  double lastResolution = 0;
  ModuleRecord* callerRecord = nullptr;  // the starting module's record; not owned

  bool Empty() const { return modules.Count() == 0; }
  ActionModule* FindModule(const std::string& moduleName) const;
  // Deletes every module (with its sets and effects) and every description.
  void Clear();
};

// First load of a run: the caller record (the context's, which AcceptCallerRecord
// has pointed at the context), then the other installed modules, then the
// document's size as the last-load triple. Makes the catalogue when the context has
// none; without a caller record every installed module is asked.
void LoadCatalogue(RunContext& context);

// Reloads for another size (points, points, pixels per inch) unless the triple equals
// the last load's; returns whether it reloaded. (0, 0, 0) stands for the document as
// it now is and always reloads, because the document may have been resized since the
// last load for (0, 0, 0). Every resolved batch item must be resolved again after a
// reload.
bool ReloadForSize(RunContext& context, double width, double height, double resolution);

// The catalogue's module-data callback: loads one record into the catalogue of the
// run context held in the record's first field. Never lets an exception out (the
// module plug-in calls it).
void LoadModuleRecord(ModuleRecord* record);

// The first module with this exact name, its first set of the name, in it the first
// effect of the name; nullptr when any step finds nothing.
ActionSet* ResolveEffect(const ModuleCatalogue& catalogue, const std::string& module,
                         const std::string& set, const std::string& effect);

// The same for the catalogue of a run (none yet: nullptr).
ActionSet* ResolveEffect(RunContext& context, const std::string& module, const std::string& set,
                         const std::string& effect);
bool CatalogueIsEmpty(const RunContext& context);

// Resolves every item of batch from index first on; false when one is not found,
// with its index in missing when asked for.
bool ResolveBatch(const ModuleCatalogue& catalogue, std::vector<TesselaAction>& batch, size_t first = 0,
                  size_t* missing = nullptr);

// The attributes an entry's flags give to every effect of its sets.
void ApplyEntryFlags(ActionSet& effect, int32_t flags);

}  // namespace varnex
