// Applies a run's batch to the host's document: one history step on the document (or
// on a flattened duplicate in merge mode), each effect wrapped in the preparation it
// needs, an optional resize and mask per item, the host's colour-profile prompts
// switched off for the duration, and in merge mode the result pasted back into the
// run's document as one named layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/shared_names.h"
#include "tessela/host_api.h"

namespace varnex {

struct RunContext;

// Applies the batch of the context to the document with the given ID. Returns 0,
// 'Parm' when an item names an effect the catalogue does not hold, -128 when an
// effect or an item's resize failed (the effects before it stay applied; in merge
// mode the duplicate stays open).
SPErr ApplyBatch(RunContext& context, int32_t documentID);

// The work on the target document, run as one history step: returns 0, -128 (an
// effect or a resize failed) or 'Parm'.
SPErr RunBatchBody(RunContext& context);

// Brings the merged result into the run's document as the top layer; returns 0, or
// the image-size result when the run's document cannot be resized like the duplicate.
SPErr MergeBack(RunContext& context);

// Plays the image-size event for the spec; returns its result.
SPErr ApplyResize(const ResizeSpec& spec);

// Adds a layer mask to the target layer, hiding or revealing the effect, and leaves
// the brush selected with the colour that paints the other way.
void AddEffectMask(bool hide);

// Preparation steps around an effect.
void MakeTemporaryBackground();
void RemoveTemporaryBackground();
void TargetTopLayer();
void PurgeClipboard();
void ResetChannelTarget();

// "Corvane Varnex" unless the batch has exactly one item, whose effect name is used.
std::string HistoryStepName(const std::vector<TesselaAction>& batch);
// "Corvane Varnex Layer" unless the batch has exactly one item (its effect name).
std::string ResultLayerName(const std::vector<TesselaAction>& batch);

}  // namespace varnex
