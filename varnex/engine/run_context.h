// The state of one Varnex call, made when the run starts and dropped when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/shared_names.h"

namespace varnex {

class ModuleCatalogue;  // the modules, sets and effects loaded for this run

struct RunContext {
  // The current selection: preset from the stored settings, replaced by the run
  // parameters when they carry exactly one item.
  std::string module;
  std::string set;
  std::string effect;

  // Present only when a module asks for its about box.
  std::vector<uint8_t> identity;
  std::vector<uint8_t> aboutImage;
  std::vector<uint8_t> aboutAltImage;
  bool HasIdentity() const { return !identity.empty(); }

  // Options: preset from the stored settings, replaced by the run parameters.
  bool showBatch = false;
  bool mergeResults = false;
  bool createMask = false;
  bool hideEffect = false;

  // The batch, in run order.
  std::vector<TesselaAction> batch;

  // The record of the module plug-in that started the run; it lives in that
  // module's stack frame, which outlasts the run. Null when none was sent.
  ModuleRecord* callerRecord = nullptr;

  // Made by the catalogue load of the run; empty until then.
  std::shared_ptr<ModuleCatalogue> catalogue;
};

}  // namespace varnex
