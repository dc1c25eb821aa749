#include "pipeline/effect_pipeline.h"

#include <cstring>
#include <exception>
#include <memory>

#include "engine/action_player.h"
#include "engine/run_context.h"
#include "engine/run_log.h"
#include "modules/catalogue.h"
#include "pipeline/effect_pipeline_steps.h"
#include "engine/shared_names.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace varnex {

namespace frame = tessela::frame;
using namespace steps;

namespace {

constexpr const char* kBatchName = "Corvane Varnex";
constexpr const char* kBatchLayerName = "Corvane Varnex Layer";
constexpr const char* kCustomColourSettings = "Custom";
constexpr size_t kColourSettingsCapacity = 256;
constexpr size_t kModeNameCapacity = 64;

// The host's prompts about colour profiles would stop a silent batch; they are
// switched off while the guard lives and put back when it ends, however the batch
// ends (an early Restore puts them back sooner, once).
class ColourSettingsGuard {
 public:
  ColourSettingsGuard() {
    std::strcpy(name_, kCustomColourSettings);
    ColourSettingsName(name_, sizeof name_);
    if (IsCustom()) ColourSettingsPrompts(&opening_, &pasting_, &missing_);
    if (!(IsCustom() && !opening_ && !pasting_ && !missing_)) SetColourSettingsPrompts(false, false, false);
  }
  ~ColourSettingsGuard() {
    try {
      Restore();
    } catch (...) {
      // The host cannot be reached any more: nothing else can be done from here.
    }
  }
  ColourSettingsGuard(const ColourSettingsGuard&) = delete;
  ColourSettingsGuard& operator=(const ColourSettingsGuard&) = delete;

  void Restore() {
    if (restored_) return;
    restored_ = true;
    if (!IsCustom()) ApplyColourSettings(name_);
    else if (opening_ || pasting_ || missing_) SetColourSettingsPrompts(opening_, pasting_, missing_);
  }

 private:
  bool IsCustom() const { return std::strcmp(name_, kCustomColourSettings) == 0; }
  char name_[kColourSettingsCapacity] = {};
  bool opening_ = false;
  bool pasting_ = false;
  bool missing_ = false;
  bool restored_ = false;
};

void LogImageState() {
  char mode[kModeNameCapacity] = "";
  DocumentModeName(mode, sizeof mode);
  LogError("Image: %g x %g (%g ppi) %d-bit %s", DocumentWidth(), DocumentHeight(), DocumentResolution(),
           static_cast<int>(DocumentDepth()), mode);
}

// The history callbacks are entered from the host: nothing may be thrown back.
template <typename Body>
SPErr Guarded(const char* what, Body body) {
  return frame::GuardedCall([&] {
    try {
      return body();
    } catch (const std::exception& e) {
      LogError("%s: %s", what, e.what());
      throw;
    }
  });
}

SPErr BodyCallback(void* data) {
  return Guarded("Applying the batch", [data] { return RunBatchBody(*static_cast<RunContext*>(data)); });
}

SPErr MergeBackCallback(void* data) {
  return Guarded("Merging the result", [data] { return MergeBack(*static_cast<RunContext*>(data)); });
}

// Runs callback as one history step of the target document, named name.
SPErr SuspendedStep(PIActionSuspendProc callback, RunContext& context, const std::string& name) {
  frame::ReferenceOwner document = frame::MakeReference();
  frame::CheckOp(frame::References().PutEnumerated(document.get(), code::classDocument, code::typeOrdinal, code::enumTarget));
  frame::ZStringOwner text;
  frame::CheckOp(frame::ZStrings().MakeFromCString(name.c_str(), name.size(), text.out()));
  return frame::ActionControl().SuspendHistory(document.get(), callback, &context, text.get());
}

}  // namespace

std::string HistoryStepName(const std::vector<TesselaAction>& batch) {
  return batch.size() == 1 ? batch.front().effect : kBatchName;
}

std::string ResultLayerName(const std::vector<TesselaAction>& batch) {
  return batch.size() == 1 ? batch.front().effect : kBatchLayerName;
}

SPErr ApplyBatch(RunContext& context, int32_t documentID) {
  SelectDocument(documentID);
  if (!context.catalogue) return kErrParm;
  for (TesselaAction& item : context.batch) {
    if (item.resolved != nullptr) continue;
    item.resolved = ResolveEffect(*context.catalogue, item.module, item.set, item.effect);
    if (item.resolved == nullptr) return kErrParm;
  }
  if (context.mergeResults) DuplicateMerged();

  const std::string name = HistoryStepName(context.batch);
  const SPErr result = SuspendedStep(&BodyCallback, context, name);
  if (result != 0) return result;  // in merge mode the duplicate stays open for a look

  if (context.mergeResults) {
    CloseWithoutSaving();
    SelectDocument(documentID);
    const SPErr merged = SuspendedStep(&MergeBackCallback, context, name);
    if (static_cast<int16_t>(merged) != 0) return static_cast<int16_t>(merged);
  }
  return 0;
}

SPErr RunBatchBody(RunContext& context) {
  PurgeClipboard();
  ResetChannelTarget();

  ColourSettingsGuard colourSettings;

  ActionPlayer player;
  SPErr result = 0;
  {
    std::vector<TesselaAction>& batch = context.batch;
    for (size_t i = 0; i < batch.size(); ++i) {
      TesselaAction& item = batch[i];
      bool madeBackground = false;
      if (item.resolved != nullptr && item.resolved->needsBackground && !HasBackground()) {
        MakeTemporaryBackground();
        madeBackground = true;
      }
      if (item.resolved != nullptr && item.resolved->targetTopLayer) TargetTopLayer();
      if (item.resize) {
        // A batch that goes on at the old size would report success with the
        // wrong result, so a refused resize ends it like a failed effect.
        if (ApplyResize(*item.resize) != 0) {
          LogError("Error resizing the image for %s/%s/%s", item.module.c_str(), item.set.c_str(),
                   item.effect.c_str());
          if (madeBackground) RemoveTemporaryBackground();
          result = kUserCanceled;
          break;
        }
        // The variants that fit the new size may differ from those loaded before.
        ReloadForSize(context, 0, 0, 0);
        size_t missing = i;
        if (!ResolveBatch(*context.catalogue, batch, i, &missing)) {
          const TesselaAction& lost = batch[missing];
          LogError("Effect not found after resizing: %s/%s/%s", lost.module.c_str(), lost.set.c_str(),
                   lost.effect.c_str());
          return kErrParm;
        }
      }
      LogVerbose("Processing: %s/%s/%s", item.module.c_str(), item.set.c_str(), item.effect.c_str());
      const int16_t played = item.resolved != nullptr ? player.PlayEffect(*item.resolved) : int16_t{1};
      if (played != 0) {
        LogImageState();
        LogError("Error executing %s/%s/%s", item.module.c_str(), item.set.c_str(), item.effect.c_str());
      }
      if (item.maskMode > 0) AddEffectMask(item.maskMode == kMaskHide);
      if (madeBackground) RemoveTemporaryBackground();
      if (played != 0) {
        result = kUserCanceled;
        break;
      }
    }
  }

  colourSettings.Restore();
  if (context.mergeResults) {
    SelectAll();
    CopyMerged();
  }
  return result;
}

SPErr MergeBack(RunContext& context) {
  // The paste only fits a document of the duplicate's size.
  for (const TesselaAction& item : context.batch)
    if (item.resize) {
      const SPErr resized = ApplyResize(*item.resize);
      if (resized != 0) {
        LogError("Error resizing the image for %s/%s/%s", item.module.c_str(), item.set.c_str(),
                 item.effect.c_str());
        return resized;
      }
    }
  SelectBackgroundLayer();
  Paste();
  NameTargetLayer(ResultLayerName(context.batch));
  MoveTargetLayerToTop();
  if (context.createMask) AddEffectMask(context.hideEffect);
  return 0;
}

}  // namespace varnex
