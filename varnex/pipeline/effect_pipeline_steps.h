// The single host events the pipeline plays around the effects. Each is played
// silently; a step whose descriptor cannot be built is not played. Results are
// returned for the few callers that look at them.
#pragma once

#include <cstdint>
#include <string>

#include "tessela/host_api.h"
#include "tessela/codes.h"

namespace varnex {

namespace steps {

SPErr SelectDocument(int32_t documentID);   // slct [document with identifier ID]
SPErr DuplicateMerged();                     // Dplc [document, Ordn Frst], merged
SPErr CloseWithoutSaving();                  // Cls, saving: no
SPErr SelectAll();                           // setd selection to all
SPErr CopyMerged();                          // CpyM
SPErr SelectBackgroundLayer();               // slct [property Bckg of class Lyr]
SPErr Paste();                               // past, anti-aliased
SPErr NameTargetLayer(const std::string& name);
SPErr MoveTargetLayerToTop();

}  // namespace steps
}  // namespace varnex
