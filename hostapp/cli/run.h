// What the run, replay and list commands share beside the host options
// (common.h): opening the input image, saving the result, reporting failures, and
// asking Varnex for the module catalogue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"

namespace tessela::cli {

// Opens the image as the active document.
hostapp::Document& OpenInput(hostapp::Host& host, const std::string& path);
// Saves the document's image (the format follows the extension).
void SaveOutput(const hostapp::Document& document, const std::string& path);

// "'Parm'" or "-128": a result code as people read them.
std::string CodeText(SPErr code);
// The host's message in a play result, or empty.
std::string ResultMessage(const hostapp::Descriptor& result);

// The module catalogue as Varnex answers it for the active document.
struct CatalogueEffect {
  std::string name;
  int32_t commands = 0;
  bool previewFit = false;
  bool previewZoom = false;
  int32_t sizeMode = 0;
  bool needsBackground = false;
  bool targetTopLayer = false;
  bool hasDescription = false;
  std::string description;
};
struct CatalogueSet {
  std::string name;
  std::vector<CatalogueEffect> effects;
};
struct CatalogueModule {
  std::string name;
  int32_t kind = 0;
  std::string info;
  std::string help;
  std::vector<CatalogueSet> sets;
};
using Catalogue = std::vector<CatalogueModule>;

// Plays Varnex's event with the catalogue request: Varnex asks every installed
// module for its data and answers what it offers for the active document.
Catalogue AskCatalogue(hostapp::Host& host);

}  // namespace tessela::cli
