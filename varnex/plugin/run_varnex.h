// One Varnex run: parameters, catalogue, dialog or silent batch, settings, and the
// parameters handed back for recording.
#pragma once

#include "tessela/host_api.h"

namespace varnex {

class WxSession;

// The text and caption of the message shown when no module could be loaded.
inline constexpr const char* kNoModulesText = "No Tessela modules available.";
inline constexpr const char* kVarnexCaption = "Corvane Varnex";

// Runs Varnex for the action parameters of a "Do It" call. On success the
// parameters' descriptor is replaced by the run's parameters, or by the catalogue
// when the parameters ask for it (the caller keeps ownership of the one it passed
// in), and the record information is set to 0.
SPErr RunVarnex(PIActionParameters& parameters, const WxSession& session);

}  // namespace varnex
