// Adjustment layers as Make and Set build them: the adjustment of a kind, read
// from the settings a Type object carries by the builder the kind's command uses.
#pragma once

#include <memory>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"

namespace tessela::hostapp {

// The kind as a user reads it ("Curves", "Black & White"); IDText for a kind not
// known at all.
std::string AdjustmentKindName(TypeID kind);

// The adjustment of kind `kind` with `settings`, ready for `state`'s channels at
// either depth. Settings are checked here, so that a layer never holds an
// adjustment that fails while compositing. Throws HostFailure naming `operation`;
// a kind without an implementation is refused in words.
std::shared_ptr<const LayerAdjustment> MakeLayerAdjustment(const char* operation, TypeID kind,
                                                           const Descriptor& settings, const DocState& state);

// The same kind with the keys of `changes` laid over its settings; `changedKind`
// must be that kind.
std::shared_ptr<const LayerAdjustment> ChangedLayerAdjustment(const char* operation, const LayerAdjustment& current,
                                                              TypeID changedKind, const Descriptor& changes,
                                                              const DocState& state);

}  // namespace tessela::hostapp
