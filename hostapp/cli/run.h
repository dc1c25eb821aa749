// What the run, replay and list commands share: the host options, a host with its
// plug-ins loaded, opening the input image and saving the result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"

namespace varnex {
struct RunContext;
}

namespace tessela::cli {

// Host options common to these commands:
//   --config FILE         host settings file ("key = value" lines)
//   --setting KEY=VALUE   one host setting (also --set KEY=VALUE where --set names
//                         nothing else)
//   --host-version N      the host's major version
//   --plugins DIR         the plug-in folder
struct HostOptions {
  hostapp::HostSettings settings;
  std::string pluginFolder;
};
inline constexpr const char* kHostOptionsUsage =
    "[--config FILE] [--setting KEY=VALUE] [--host-version N] [--plugins DIR]";

// Takes the host option at args[i] (and its value), advancing i past it. Returns
// false when args[i] is not a host option; throws HostFailure for a bad value.
bool TakeHostOption(const std::vector<std::string>& args, size_t& i, HostOptions& options,
                    bool setIsHostSetting = true);

// The value after args[i] (advancing i); throws HostFailure naming the option when
// there is none.
std::string OptionValue(const std::vector<std::string>& args, size_t& i);

// A host with every plug-in of the plug-in folder loaded: the folder given, else
// the host setting, else $TESSELA_PLUGIN_DIR, else the folder of this program.
std::unique_ptr<hostapp::Host> MakeHost(const HostOptions& options);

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
