// Varnex speaks the protocol it shares with the modules and the tessela program
// (tessela/protocol/) and the host queries it shares with the helper plug-ins
// (tessela/queries/) as its own vocabulary.
#pragma once

#include "tessela/protocol/batch_set_format.h"
#include "tessela/protocol/keys.h"
#include "tessela/protocol/module_record.h"
#include "tessela/protocol/run_items.h"
#include "tessela/queries/host_queries.h"

namespace varnex {
using namespace tessela::protocol;
using namespace tessela::queries;
}  // namespace varnex
