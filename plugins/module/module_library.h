// The effect library a module plug-in carries: static data generated at build time
// by tessela-modpack from the module's data set (resources/modules/<module>/).
#pragma once

#include <cstdint>

#include "tessela/protocol/module_record.h"

namespace tessela::module {

struct ModuleLibrary {
  int32_t kind;                          // 10, 20 or 30
  const uint8_t* identity;               // scrambled, deflated identity text
  int32_t identitySize;                  // its stored size (sent with the about request)
  const uint8_t* descriptions;           // scrambled, deflated effect descriptions
  const protocol::ModuleEntry* entries;
  int32_t entryCount;
  const uint8_t* about;                  // complete BMP files
  int32_t aboutSize;
  const uint8_t* aboutAlternate;
  int32_t aboutAlternateSize;
};

// Defined by the generated source of each module build.
extern const ModuleLibrary kLibrary;

}  // namespace tessela::module
