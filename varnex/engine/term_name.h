// Display names of four-character codes and string IDs for the run log.
#pragma once

#include <string>

#include "tessela/host_api.h"

namespace varnex {

// The name of id as a kind of term: kind is "key", "type", "class", "enum", "unit",
// "form" or "event". A run-time ID of a string ID is named by its string ID when
// the host knows it; a code by its terminology name ("classDocument", "keyName",
// "unitPixels"); anything else by its quoted characters ('Zzzz').
std::string TermName(TypeID id, const char* kind);

}  // namespace varnex
