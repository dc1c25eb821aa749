// What the run, replay and list commands share beside the host options
// (common.h): opening the input image, saving the result, reporting failures, and
// loading the module catalogue in this process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"

namespace varnex {
struct RunContext;
}

namespace tessela::cli {

// Opens the image as the active document.
hostapp::Document& OpenInput(hostapp::Host& host, const std::string& path);
// Saves the document's image (the format follows the extension).
void SaveOutput(const hostapp::Document& document, const std::string& path);

// "'Parm'" or "-128": a result code as people read them.
std::string CodeText(SPErr code);
// The host's message in a play result, or empty.
std::string ResultMessage(const hostapp::Descriptor& result);

// Loads the module catalogue as Varnex would for the active document, in this
// process: every installed module is asked for its data through the host.
void LoadCatalogueInProcess(hostapp::Host& host, varnex::RunContext& context);

}  // namespace tessela::cli
