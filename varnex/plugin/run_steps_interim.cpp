// Interim body of the run step whose subsystem is not built yet: the main dialog.
// It answers the way a run without that subsystem honestly ends
// (nothing shown) and never reports success for work it did not do.
// The body goes away when the dialog provides the real one.
#include "plugin/run_steps.h"

#include "engine/run_log.h"

namespace varnex {

bool ShowMainDialog(RunContext& context, wxWindow* parent) {
  LogError("The Varnex dialog is not available in this build.");
  return false;
}

}  // namespace varnex
