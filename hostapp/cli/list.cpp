// tessela list: the module catalogue as Varnex loads it for an image: every
// installed module asked for its data, each entry's condition evaluated against the
// image, the sets and effects that fit with their attributes and descriptions.
#include <cstdio>
#include <string>

#include "cli.h"
#include "engine/run_context.h"
#include "modules/catalogue.h"
#include "run.h"
#include "tessela/frame.h"

namespace tessela::cli {

void LoadCatalogueInProcess(hostapp::Host& host, varnex::RunContext& context) {
  // This program takes the part of a plug-in for the length of the load: the frame
  // serves it the host's suites and releases them when the scope ends.
  frame::EntryScope scope(host.basicSuite(), nullptr);
  try {
    varnex::LoadCatalogue(context);
  } catch (const frame::HostError& e) {
    throw hostapp::HostFailure(e.code(), std::string("loading the module catalogue: ") + e.what());
  }
}

namespace {

using hostapp::HostFailure;

const char* SizeModeText(int32_t mode) {
  switch (mode) {
    case 0: return "none";
    case 1: return "1";
    case 2: return "2";
    case 3: return "3";
    default: return "?";
  }
}

void PrintCatalogue(const varnex::ModuleCatalogue& catalogue) {
  for (const varnex::ActionModule* module : catalogue.modules) {
    if (module == nullptr) continue;
    std::printf("Module \"%s\" (kind %d)\n", module->name.c_str(), static_cast<int>(module->order));
    if (!module->infoAddress.empty()) std::printf("  info: %s\n", module->infoAddress.c_str());
    if (!module->helpFile.empty()) std::printf("  help: %s\n", module->helpFile.c_str());
    for (const varnex::ActionFile* set : module->sets) {
      if (set == nullptr) continue;
      std::printf("  Set \"%s\"\n", set->name.c_str());
      for (const varnex::ActionSet* effect : set->effects) {
        if (effect == nullptr) continue;
        std::string preview;
        if (effect->previewFit) preview += " fit";
        if (effect->previewZoom) preview += " zoom";
        if (preview.empty()) preview = " none";
        std::printf("    Effect \"%s\": %d command%s; preview:%s; size fields: %s%s%s\n", effect->name.c_str(),
                    static_cast<int>(effect->commands.Count()), effect->commands.Count() == 1 ? "" : "s",
                    preview.c_str(), SizeModeText(effect->sizeMode),
                    effect->needsBackground ? "; needs background" : "",
                    effect->targetTopLayer ? "; targets top layer" : "");
        if (effect->description != nullptr) std::printf("      %s\n", effect->description);
      }
    }
  }
}

int List(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions hostOptions;
  std::string input;
  try {
    std::string error;
    if (!TakeHostOptions(args, hostOptions, error)) throw HostFailure(kParamErr, error);
    for (const std::string& a : args) {
      if (!a.empty() && a[0] == '-') throw HostFailure(kParamErr, "unknown option " + a);
      if (!input.empty()) throw HostFailure(kParamErr, "unexpected argument " + a);
      input = a;
    }
    if (input.empty()) throw HostFailure(kParamErr, "give an input image");
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela list: %s\n", e.what());
    return 2;
  }
  try {
    std::unique_ptr<hostapp::Host> host = MakeHost(hostOptions);
    OpenInput(*host, input);
    varnex::RunContext context;
    LoadCatalogueInProcess(*host, context);
    if (context.catalogue->Empty()) {
      std::fprintf(stderr, "tessela list: No Tessela modules available.\n");
      return 1;
    }
    PrintCatalogue(*context.catalogue);
    return 0;
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela list: %s\n", e.what());
    return 1;
  }
}

const bool registered =
    RegisterCliCommand({"list", "IN", "list the modules, sets and effects Varnex offers for an image", &List});

}  // namespace
}  // namespace tessela::cli
