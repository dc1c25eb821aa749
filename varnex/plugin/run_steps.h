// The steps of a Varnex run that the catalogue, the dialogs and the effect
// pipeline provide. RunVarnex calls them in this order.
#pragma once

#include <string>

#include "engine/run_context.h"
#include "tessela/host_api.h"

class wxWindow;

namespace varnex {

// Shows the About box modally. With an identity block in the context (a module's
// request) it lists that module, else every installed module; it shows the
// context's pictures, or Varnex's own when the context carries none. Control held
// picks the alternate picture. Returns 0 once the box is closed.
SPErr ShowAbout(RunContext& context, wxWindow* parent);

// First load of the run: the caller's record, then every other installed module.
void LoadCatalogue(RunContext& context);
bool CatalogueIsEmpty(const RunContext& context);

// The effect named by module, set and effect (exact names), or null.
ActionSet* ResolveEffect(RunContext& context, const std::string& module, const std::string& set,
                         const std::string& effect);

// The main dialog; true when the user confirmed a batch into the context.
bool ShowMainDialog(RunContext& context, wxWindow* parent);

// Applies the context's resolved batch to the document; a host result code.
SPErr ApplyBatch(RunContext& context, int32_t documentID);

}  // namespace varnex
