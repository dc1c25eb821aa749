// Running a processor call: the domain value (from the run's cache or measured),
// the curves evaluated at it, and the host filter step played with the results.
#include <cstdint>

#include "tessela/queries/host_queries.h"
#include "processor_call.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/protocol/preview_helper.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace Corvane {

using namespace tessela::frame;
namespace queries = tessela::queries;

namespace {

// Registry key of the descriptor that holds measured values, one float under each domain's own
// key.
constexpr const char kCacheKey[] = "CV-Processor";
namespace helper = tessela::protocol::preview_helper;

// The weights sum to zero (20 - 4 * 5), so a flat area gives 0 and, with the offset of 1 set in
// PrepareCopy, ends at level 1. Only differences between neighbouring pixels raise the level
// further.
constexpr int32_t kEdgeKernel[25] = {
    0, 0,  0,  0, 0,  //
    0, 0,  -5, 0, 0,  //
    0, -5, 20, -5, 0, //
    0, 0,  -5, 0, 0,  //
    0, 0,  0,  0, 0,
};

// Plays one measurement step silently; its outcome is judged by what follows.
SPErr PlaySilently(TypeID event, const DescriptorOwner& descriptor) {
  DescriptorOwner result;
  return ActionControl().Play(result.out(), event, descriptor.get(), kDialogSilent);
}

// The play result alone does not prove that the document is now current; CloseCopy compares the ID
// again before it closes anything.
SPErr SelectDocument(int32_t id) {
  DescriptorOwner select = MakeDescriptor();
  ReferenceOwner document = MakeReference();
  References().PutIdentifier(document.get(), code::classDocument, static_cast<uint32_t>(id));
  Descriptors().PutReference(select.get(), code::keyNull, document.get());
  return PlaySilently(code::eventSelect, select);
}

// Success is not reported here: MeasureEdgeWidth finds out by comparing document IDs before and
// after.
void DuplicateMerged() {
  DescriptorOwner duplicate = MakeDescriptor();
  ReferenceOwner first = MakeReference();
  References().PutEnumerated(first.get(), code::classDocument, code::typeOrdinal, code::enumFirst);
  Descriptors().PutReference(duplicate.get(), code::keyNull, first.get());
  Descriptors().PutBoolean(duplicate.get(), code::keyMerged, 1);
  PlaySilently(code::eventDuplicate, duplicate);
}

// Changes whichever document is current, in place, so it may run only once the copy is known to be
// in front. The edge filter comes last because it has to see the grey, 8-bit, halved pixels.
void PrepareCopy() {
  DescriptorOwner grey = MakeDescriptor();
  Descriptors().PutClass(grey.get(), code::keyTo, code::classGrayscaleMode);
  PlaySilently(code::eventConvertMode, grey);

  if (queries::DocumentDepth() > 8) {
    DescriptorOwner depth = MakeDescriptor();
    Descriptors().PutInteger(depth.get(), code::keyDepth, 8);
    PlaySilently(code::eventConvertMode, depth);
  }

  // Constrained proportions carry the 50 percent over to the height: 3000 by 2000 pixels become
  // 1500 by 1000.
  DescriptorOwner halve = MakeDescriptor();
  Descriptors().PutUnitFloat(halve.get(), code::keyWidth, code::unitPercent, 50.0);
  Descriptors().PutBoolean(halve.get(), code::keyConstrainProportions, 1);
  Descriptors().PutEnumerated(halve.get(), code::keyInterpolation, code::typeInterpolation, code::enumBicubic);
  PlaySilently(code::eventImageSize, halve);

  DescriptorOwner edges = MakeDescriptor();
  Descriptors().PutInteger(edges.get(), code::keyScale, 1);
  Descriptors().PutInteger(edges.get(), code::keyOffset, 1);
  ListOwner matrix = MakeList();
  for (int32_t weight : kEdgeKernel) Lists().PutInteger(matrix.get(), weight);
  Descriptors().PutList(edges.get(), code::keyMatrix, matrix.get());
  PlaySilently(code::eventCustom, edges);
}

// The preview helper's mean level of the current document; -1 without a reply.
double AskMeanLevel() {
  DescriptorOwner request = MakeDescriptor();
  Descriptors().PutInteger(request.get(), StringID(helper::kCommandKey), helper::kMeanLevel);
  PlaySilently(StringID(helper::kEvent), request);
  request.reset();

  double mean = -1.0;
  DescriptorOwner reply;
  if (Registry().Get(helper::kMeanReply, reply.out()) == 0 && reply) {
    // Erased as soon as it is fetched, so that a later request that gets no answer cannot pick up
    // this mean as its own.
    Registry().Erase(helper::kMeanReply);
    Descriptors().GetFloat(reply.get(), StringID(helper::kMeanKey), &mean);
  }
  return mean;
}

// If the copy cannot be brought to the front it is left open, since closing without saving would
// then hit another document.
void CloseCopy(int32_t copyID) {
  // Only the copy may be closed unsaved: make sure it is the current document.
  if (queries::DocumentID() != copyID) {
    SelectDocument(copyID);
    if (queries::DocumentID() != copyID) return;
  }
  DescriptorOwner close = MakeDescriptor();
  Descriptors().PutEnumerated(close.get(), code::keySaving, code::typeYesNo, code::enumNo);
  PlaySilently(code::eventClose, close);
}

}  // namespace

// Order matters: the original's ID is taken before duplicating, the mean is asked for while the
// filtered copy is still current, and the original is selected only after the copy has been
// closed.
double MeasureEdgeWidth() {
  const int32_t original = queries::DocumentID();
  double result = -1.0;
  DuplicateMerged();
  const int32_t copy = queries::DocumentID();
  // Without a copy every following step would convert, shrink and close the
  // user's own document.
  if (copy == 0 || copy == original) return result;
  PrepareCopy();
  result = AskMeanLevel();
  CloseCopy(copy);
  SelectDocument(original);
  return result;
}

// Dispatches on the domain's key; a key not handled here yields 0.
double DomainValue(const domainDef& domain) {
  if (domain.key == code::keyEdgeWidth) return MeasureEdgeWidth();
  if (domain.key == code::keyResolution) return queries::DocumentResolution();
  // Scales a width counted at 72 units per inch to the document's resolution: 720 units at 300
  // pixels per inch give 720 * 300 / 72 = 3000 pixels.
  if (domain.key == code::keyWidth) return queries::DocumentWidth() * queries::DocumentResolution() / 72.0;
  return 0.0;
}

// Finds the domain value first, then either stores it or plays the step with it. A failed edge
// measurement arrives as -1, so a numeric curve whose points start at 0 or above answers with its
// first y.
SPErr RunCall(const ProcessorCall& call) {
  double value = 0.0;
  bool cached = false;
  // The cache counts as a hit only if it holds a float for this very domain; a cached Width does
  // not serve an Edge Width call, which measures afresh.
  if (call.usePrecomputed) {
    DescriptorOwner cache;
    if (Registry().Get(kCacheKey, cache.out()) == 0 && cache)
      cached = Descriptors().GetFloat(cache.get(), call.domain.key, &value) == 0;
  }
  if (!cached) value = DomainValue(call.domain);

  if (call.precompute) {
    DescriptorOwner cache;
    // An existing cache is extended instead of replaced, so precomputing Width and then Edge Width
    // leaves both values available.
    if (Registry().Get(kCacheKey, cache.out()) != 0 || !cache) cache = MakeDescriptor();
    Descriptors().PutFloat(cache.get(), call.domain.key, value);
    return Registry().Register(kCacheKey, cache.get(), /*persistent=*/0);
  }

  DescriptorOwner step = MakeDescriptor();
  // Each setting writes under its own key into one shared step descriptor, evaluated at the same
  // domain value.
  for (int32_t p = 0; p < call.parameters.Count(); ++p) call.parameters[p].PutValue(step.get(), value);
  DescriptorOwner result;
  return ActionControl().Play(result.out(), call.function.event, step.get(), kDialogDontDisplay);
}

}  // namespace Corvane
