// Interim bodies of the run steps whose subsystems are not built yet: the module
// catalogue, the main and about dialogs, and the effect pipeline. Each answers the
// way a run without that subsystem honestly ends (no modules loaded, nothing
// shown, nothing applied) and never reports success for work it did not do.
// Each body goes away when its subsystem provides the real one.
#include "plugin/run_steps.h"

#include "engine/run_log.h"

namespace varnex {

SPErr ShowAbout(RunContext& context, wxWindow* parent) {
  LogError("The about box is not available in this build.");
  return kNotImplemented;
}

void LoadCatalogue(RunContext& context) {
  // No catalogue yet: the run finds no modules.
}

bool CatalogueIsEmpty(const RunContext& context) { return context.catalogue == nullptr; }

ActionSet* ResolveEffect(RunContext& context, const std::string& module, const std::string& set,
                         const std::string& effect) {
  return nullptr;
}

bool ShowMainDialog(RunContext& context, wxWindow* parent) {
  LogError("The Varnex dialog is not available in this build.");
  return false;
}

SPErr ApplyBatch(RunContext& context, int32_t documentID) {
  LogError("Applying effects is not available in this build.");
  return kNotImplemented;
}

}  // namespace varnex
