// Interim bodies of the run steps whose subsystems are not built yet: the main and
// about dialogs. Each answers the way a run without that subsystem honestly ends
// (nothing shown) and never reports success for work it did not do.
// Each body goes away when its subsystem provides the real one.
#include "plugin/run_steps.h"

#include "engine/run_log.h"

namespace varnex {

SPErr ShowAbout(RunContext& context, wxWindow* parent) {
  LogError("The about box is not available in this build.");
  return kNotImplemented;
}

bool ShowMainDialog(RunContext& context, wxWindow* parent) {
  LogError("The Varnex dialog is not available in this build.");
  return false;
}

}  // namespace varnex
