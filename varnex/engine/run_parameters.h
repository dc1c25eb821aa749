// Varnex's scripting parameters: the descriptor a run hands back for recording,
// which a replay or a script plays again, plus the module start and about requests.
#pragma once

#include "engine/run_context.h"
#include "tessela/host_api.h"

namespace varnex {

// Descriptor keys and classes of the parameters.
inline constexpr TypeID kParamItems = TS_FOURCC('T', 'S', 'A', 'L');        // list of items
inline constexpr TypeID kParamItemClass = TS_FOURCC('T', 'S', 'A', ' ');       // one item
inline constexpr TypeID kParamModule = TS_FOURCC('T', 'S', 'M', 'd');
inline constexpr TypeID kParamSet = TS_FOURCC('T', 'S', 'S', 't');
inline constexpr TypeID kParamEffect = TS_FOURCC('T', 'S', 'A', 'c');
inline constexpr TypeID kParamWidth = TS_FOURCC('W', 'd', 't', 'h');
inline constexpr TypeID kParamHeight = TS_FOURCC('H', 'g', 'h', 't');
inline constexpr TypeID kParamResolution = TS_FOURCC('R', 's', 'l', 't');
inline constexpr TypeID kParamResample = TS_FOURCC('R', 's', 'm', 'p');
inline constexpr TypeID kParamCreateMask = TS_FOURCC('T', 'S', 'C', 'M');
inline constexpr TypeID kParamHideEffect = TS_FOURCC('T', 'S', 'H', 'E');
inline constexpr TypeID kParamMergeResults = TS_FOURCC('T', 'S', 'F', 'l');
inline constexpr TypeID kParamModuleData = TS_FOURCC('T', 'S', 'D', 't');   // caller record address
inline constexpr TypeID kParamIdentity = TS_FOURCC('I', 'd', 'n', 't');
inline constexpr TypeID kParamAboutImage = TS_FOURCC('T', 'S', 'A', 'b');
inline constexpr TypeID kParamAboutAltImage = TS_FOURCC('T', 'S', 'A', 'l');
inline constexpr TypeID kParamUnitPixels = TS_FOURCC('#', 'P', 'x', 'l');
inline constexpr TypeID kParamUnitDistance = TS_FOURCC('#', 'R', 'l', 't');   // points

// Reads the play descriptor into the context, over the stored settings already
// there: a batch ('TSAL'), a module's start request ('TSMd') or an about request
// (the identity and about image blocks). Returns the host code of the read that
// decides (0 when there is no descriptor).
SPErr ReadRunParameters(PIActionDescriptor descriptor, RunContext& context);

// Builds the parameters of a finished run into a new descriptor (the caller owns
// it). Returns 0; a failing descriptor operation raises frame::HostError.
SPErr WriteRunParameters(const RunContext& context, PIActionDescriptor* out);

}  // namespace varnex
