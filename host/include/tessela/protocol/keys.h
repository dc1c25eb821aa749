// The keys Varnex and the programs that call it agree on: the run parameters a
// script, a replay or the tessela program hands to Varnex's event, and the module
// exchange by which a module plug-in starts Varnex and hands over its record.
#pragma once

#include <cstdint>

#include "tessela/host_api.h"
#include "tessela/live_address.h"
#include "tessela/protocol/module_record.h"
#include "tessela/codes.h"

namespace tessela::protocol {

// Varnex's event, played by the modules and by the tessela program.
inline constexpr const char* kVarnexEventID = "Corvane Corvane Varnex";

// Run parameters: the descriptor a run hands back for recording, which a replay or
// a script plays again.
inline constexpr TypeID kParamItems = TS_FOURCC('T', 'S', 'A', 'L');        // list of items
inline constexpr TypeID kParamItemClass = TS_FOURCC('T', 'S', 'A', ' ');    // one item
inline constexpr TypeID kParamModule = TS_FOURCC('T', 'S', 'M', 'd');
inline constexpr TypeID kParamSet = TS_FOURCC('T', 'S', 'S', 't');
inline constexpr TypeID kParamEffect = TS_FOURCC('T', 'S', 'A', 'c');
inline constexpr TypeID kParamWidth = code::keyWidth;
inline constexpr TypeID kParamHeight = code::keyHeight;
inline constexpr TypeID kParamResolution = code::keyResolution;
inline constexpr TypeID kParamResample = code::keyResample;
inline constexpr TypeID kParamCreateMask = TS_FOURCC('T', 'S', 'C', 'M');
inline constexpr TypeID kParamHideEffect = TS_FOURCC('T', 'S', 'H', 'E');
inline constexpr TypeID kParamMergeResults = TS_FOURCC('T', 'S', 'F', 'l');
inline constexpr TypeID kParamIdentity = code::formIdentifier;
inline constexpr TypeID kParamAboutImage = TS_FOURCC('T', 'S', 'A', 'b');
inline constexpr TypeID kParamAboutAltImage = TS_FOURCC('T', 'S', 'A', 'l');
inline constexpr TypeID kParamUnitPixels = code::unitPixels;
inline constexpr TypeID kParamUnitDistance = code::unitDistance;   // points
// The address keys carry 8 bytes each, listed as live by the side that hands them
// out (tessela/live_address.h); the host refuses them from outside.
inline constexpr TypeID kParamModuleData = kKeyCallerRecord;                  // caller record address

// The module exchange: a module starts Varnex with its name and its record's
// address, and answers Varnex's request for its record through a callback.
inline constexpr TypeID kKeyModuleName = kParamModule;                         // the module's plug-in name
inline constexpr TypeID kKeyModuleData = kParamModuleData;                     // the record's address
inline constexpr const char* kGetModuleDataKey = kCallbackKey;                // the callback's address
inline constexpr const char* kCallbackDataKey = tessela::kCallbackDataKey;    // the callback's context
// The about request.
inline constexpr TypeID kKeyIdentity = kParamIdentity;
inline constexpr TypeID kKeyAboutPicture = kParamAboutImage;
inline constexpr TypeID kKeyAboutAlternate = kParamAboutAltImage;

// The catalogue request: a run whose parameters hold kParamCatalogueRequest (true)
// applies nothing; it loads the catalogue for the active document (asking every
// installed module when no caller record comes with it) and answers it as the
// play's result: a list of modules, each with its sets, each with its effects.
inline constexpr TypeID kParamCatalogueRequest = TS_FOURCC('T', 'S', 'C', 't');
inline constexpr TypeID kCatalogueModules = TS_FOURCC('T', 'S', 'M', 'L');   // list of kCatalogueModuleClass
inline constexpr TypeID kCatalogueModuleClass = TS_FOURCC('T', 'S', 'M', 'o');
inline constexpr TypeID kCatalogueSets = TS_FOURCC('T', 'S', 'S', 'L');      // list of kCatalogueSetClass
inline constexpr TypeID kCatalogueSetClass = TS_FOURCC('T', 'S', 'S', 'o');
inline constexpr TypeID kCatalogueEffects = TS_FOURCC('T', 'S', 'E', 'L');   // list of kCatalogueEffectClass
inline constexpr TypeID kCatalogueEffectClass = TS_FOURCC('T', 'S', 'E', 'o');
inline constexpr TypeID kCatalogueName = TS_FOURCC('T', 'S', 'N', 'm');      // module, set or effect
inline constexpr TypeID kCatalogueKind = TS_FOURCC('T', 'S', 'K', 'n');      // module: kind (integer)
inline constexpr TypeID kCatalogueInfo = TS_FOURCC('T', 'S', 'I', 'n');      // module: web address, when given
inline constexpr TypeID kCatalogueHelp = TS_FOURCC('T', 'S', 'H', 'p');      // module: help file, when given
inline constexpr TypeID kCatalogueCommands = TS_FOURCC('T', 'S', 'C', 'c');  // effect: command count
inline constexpr TypeID kCataloguePreviewFit = TS_FOURCC('T', 'S', 'P', 'F');
inline constexpr TypeID kCataloguePreviewZoom = TS_FOURCC('T', 'S', 'P', 'Z');
inline constexpr TypeID kCatalogueSizeMode = TS_FOURCC('T', 'S', 'S', 'z');  // effect: 0 to 3
inline constexpr TypeID kCatalogueNeedsBackground = TS_FOURCC('T', 'S', 'B', 'g');
inline constexpr TypeID kCatalogueTargetTopLayer = TS_FOURCC('T', 'S', 'T', 'p');
inline constexpr TypeID kCatalogueDescription = TS_FOURCC('T', 'S', 'D', 's');  // effect: when it has one

// The event by which a module of each kind is asked for its record. The Acuity
// family answers for all three of its entries through its first one.
struct ModuleKindEvent {
  int32_t kind;
  const char* event;
};
inline constexpr ModuleKindEvent kModuleKindEvents[] = {
    {kModuleKindCore, "Tessela Core 2"},
    {kModuleKindTint, "Tessela Tint 2"},
    {kModuleKindAcuity, "Tessela Acuity Source 2"},
};

}  // namespace tessela::protocol
