// The catalogue as a descriptor, for a caller that asked for it instead of a run
// (the keys: tessela/protocol/keys.h).
#pragma once

#include "tessela/host_api.h"

namespace varnex {

class ModuleCatalogue;

// Whether the run's parameters ask for the catalogue.
bool AsksForCatalogue(PIActionDescriptor parameters);

// The loaded catalogue as a new descriptor (the caller owns it): its modules in
// load order with their sets and effects and each effect's attributes. A failing
// descriptor operation raises frame::HostError.
PIActionDescriptor CatalogueDescriptor(const ModuleCatalogue& catalogue);

}  // namespace varnex
