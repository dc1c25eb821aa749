// Reading and writing Varnex's run parameters (their keys: tessela/protocol/keys.h),
// the module start and about requests among them.
#pragma once

#include "engine/run_context.h"
#include "tessela/host_api.h"

namespace varnex {

// Reads the play descriptor into the context, over the stored settings already
// there: a batch ('TSAL'), a module's start request ('TSMd') or an about request
// (the identity and about image blocks). Returns the host code of the read that
// decides (0 when there is no descriptor).
SPErr ReadRunParameters(PIActionDescriptor descriptor, RunContext& context);

// Builds the parameters of a finished run into a new descriptor (the caller owns
// it). Returns 0; a failing descriptor operation raises frame::HostError.
SPErr WriteRunParameters(const RunContext& context, PIActionDescriptor* out);

}  // namespace varnex
