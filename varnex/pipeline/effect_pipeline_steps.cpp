#include "pipeline/effect_pipeline_steps.h"

#include <memory>
#include <vector>

#include "engine/run_log.h"
#include "pipeline/effect_pipeline.h"
#include "engine/shared_names.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"

namespace varnex {

namespace frame = tessela::frame;

namespace {

constexpr TypeID Code(const char (&c)[5]) { return TS_FOURCC(c[0], c[1], c[2], c[3]); }

constexpr size_t kMessageCapacity = 1024;

// One event's descriptor and the host objects that hang from it, all freed together
// after the play. Building raises the host's code (caught by Play's caller below).
class Event {
 public:
  explicit Event(TypeID event) : event_(event), descriptor_(frame::MakeDescriptor()) {}

  PIActionDescriptor get() const { return descriptor_.get(); }

  PIActionReference NewReference() {
    references_.push_back(frame::MakeReference());
    return references_.back().get();
  }
  PIActionDescriptor NewObject() {
    objects_.push_back(frame::MakeDescriptor());
    return objects_.back().get();
  }

  // Plays silently; the host's message of a failure goes into message when asked.
  SPErr Play(std::string* message = nullptr) {
    frame::DescriptorOwner result;
    const SPErr code = frame::ActionControl().Play(result.out(), event_, descriptor_.get(), kDialogSilent);
    if (code != 0 && message != nullptr && result) {
      char text[kMessageCapacity] = "";
      if (GetMessage(result.get(), text, sizeof text) == 0) *message = text;
    }
    return code;
  }

 private:
  TypeID event_;
  frame::DescriptorOwner descriptor_;
  std::vector<frame::ReferenceOwner> references_;
  std::vector<frame::DescriptorOwner> objects_;
};

// Builds and plays one event. A descriptor operation that fails ends the step with
// its code and nothing is played; a suite the host cannot give is raised on.
template <typename Fill>
SPErr PlayEvent(TypeID event, Fill fill, std::string* message = nullptr) {
  try {
    Event e(event);
    fill(e);
    return e.Play(message);
  } catch (const frame::HostError& error) {
    if (!error.isOperationCode()) throw;
    return error.code();
  }
}

const PSActionDescriptorProcs& D() { return frame::Descriptors(); }
const PSActionReferenceProcs& R() { return frame::References(); }
void Check(SPErr code) { frame::CheckOp(code); }

constexpr TypeID kNull = Code("null");
constexpr TypeID kTo = Code("T   ");
constexpr TypeID kName = Code("Nm  ");
constexpr TypeID kUsing = Code("Usng");
constexpr TypeID kNew = Code("Nw  ");
constexpr TypeID kOpacity = Code("Opct");
constexpr TypeID kEventMake = Code("Mk  ");
constexpr TypeID kEventSet = Code("setd");
constexpr TypeID kEventSelect = Code("slct");
constexpr TypeID kEventDelete = Code("Dlt ");

// null = [layer index n]
void LayerIndexTarget(Event& e, TypeID key, uint32_t index) {
  PIActionReference r = e.NewReference();
  Check(R().PutIndex(r, kClassLayer, index));
  Check(D().PutReference(e.get(), key, r));
}

// An RGB colour object with all three components set to value.
PIActionDescriptor Grey(Event& e, double value) {
  PIActionDescriptor colour = e.NewObject();
  Check(D().PutFloat(colour, Code("Rd  "), value));
  Check(D().PutFloat(colour, Code("Grn "), value));
  Check(D().PutFloat(colour, Code("Bl  "), value));
  return colour;
}

void SetColour(TypeID which, double value) {
  PlayEvent(kEventSet, [which, value](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutProperty(r, Code("Clr "), which));
    Check(D().PutReference(e.get(), kNull, r));
    Check(D().PutObject(e.get(), kTo, Code("RGBC"), Grey(e, value)));
  });
}

}  // namespace

namespace steps {

SPErr SelectDocument(int32_t documentID) {
  return PlayEvent(kEventSelect, [documentID](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutIdentifier(r, kClassDocument, static_cast<uint32_t>(documentID)));
    Check(D().PutReference(e.get(), kNull, r));
  });
}

SPErr DuplicateMerged() {
  return PlayEvent(Code("Dplc"), [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutEnumerated(r, kClassDocument, kTypeOrdinal, Code("Frst")));
    Check(D().PutReference(e.get(), kNull, r));
    Check(D().PutBoolean(e.get(), Code("Mrgd"), 1));
  });
}

SPErr CloseWithoutSaving() {
  return PlayEvent(Code("Cls "), [](Event& e) {
    Check(D().PutEnumerated(e.get(), Code("Svng"), Code("YsN "), Code("N   ")));
  });
}

SPErr SelectAll() {
  return PlayEvent(kEventSet, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutProperty(r, kClassChannel, Code("fsel")));
    Check(D().PutReference(e.get(), kNull, r));
    Check(D().PutEnumerated(e.get(), kTo, kTypeOrdinal, Code("Al  ")));
  });
}

SPErr CopyMerged() {
  frame::DescriptorOwner result;
  return frame::ActionControl().Play(result.out(), Code("CpyM"), nullptr, kDialogSilent);
}

SPErr SelectBackgroundLayer() {
  return PlayEvent(kEventSelect, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutProperty(r, kClassLayer, Code("Bckg")));
    Check(D().PutReference(e.get(), kNull, r));
  });
}

SPErr Paste() {
  return PlayEvent(Code("past"), [](Event& e) {
    Check(D().PutEnumerated(e.get(), Code("AntA"), Code("Annt"), Code("Anno")));
  });
}

SPErr NameTargetLayer(const std::string& name) {
  return PlayEvent(kEventSet, [&name](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutEnumerated(r, kClassLayer, kTypeOrdinal, kEnumTarget));
    Check(D().PutReference(e.get(), kNull, r));
    PIActionDescriptor layer = e.NewObject();
    Check(D().PutString(layer, kName, name.c_str()));
    Check(D().PutObject(e.get(), kTo, kClassLayer, layer));
  });
}

SPErr MoveTargetLayerToTop() {
  return PlayEvent(Code("move"), [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutEnumerated(r, kClassLayer, kTypeOrdinal, kEnumTarget));
    Check(D().PutReference(e.get(), kNull, r));
    PIActionReference to = e.NewReference();
    Check(R().PutEnumerated(to, kClassLayer, kTypeOrdinal, Code("Frnt")));
    Check(D().PutReference(e.get(), kTo, to));
  });
}

}  // namespace steps

SPErr ApplyResize(const ResizeSpec& spec) {
  LogVerbose("Resizing image");
  std::string message;
  const SPErr code = PlayEvent(
      Code("ImgS"),
      [&spec](Event& e) {
        PIActionDescriptor d = e.get();
        if (spec.pixelWidth != 0) {
          Check(D().PutUnitFloat(d, Code("Wdth"), Code("#Pxl"), spec.pixelWidth));
          LogVerbose("  Width: %d pixels", static_cast<int>(spec.pixelWidth));
        }
        if (spec.pixelHeight != 0) {
          Check(D().PutUnitFloat(d, Code("Hght"), Code("#Pxl"), spec.pixelHeight));
          LogVerbose("  Height: %d pixels", static_cast<int>(spec.pixelHeight));
        }
        if (spec.width != 0) {
          Check(D().PutUnitFloat(d, Code("Wdth"), Code("#Rlt"), spec.width));
          LogVerbose("  Width: %g", spec.width);
        }
        if (spec.height != 0) {
          Check(D().PutUnitFloat(d, Code("Hght"), Code("#Rlt"), spec.height));
          LogVerbose("  Height: %g", spec.height);
        }
        if (spec.resolution != 0) {
          Check(D().PutUnitFloat(d, Code("Rslt"), Code("#Rsl"), spec.resolution));
          LogVerbose("  Resolution: %g", spec.resolution);
        }
        if (spec.resample) {
          Check(D().PutBoolean(d, Code("CnsP"), 1));
          Check(D().PutEnumerated(d, Code("Intr"), Code("Intp"), Code("Bcbc")));
          LogVerbose("  Resample: bicubic");
        }
      },
      &message);
  if (code != 0) {
    // Errors, not details: the user has to learn why the run stopped.
    LogError("  Error: %d", static_cast<int>(code));
    if (!message.empty()) LogError("  %s", message.c_str());
  }
  return code;
}

void AddEffectMask(bool hide) {
  PlayEvent(kEventMake, [hide](Event& e) {
    Check(D().PutClass(e.get(), kNew, kClassChannel));
    PIActionReference at = e.NewReference();
    Check(R().PutEnumerated(at, kClassChannel, kClassChannel, Code("Msk ")));
    Check(D().PutReference(e.get(), Code("At  "), at));
    Check(D().PutEnumerated(e.get(), kUsing, Code("UsrM"), hide ? Code("HdAl") : Code("RvlA")));
  });
  PlayEvent(kEventSelect, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutClass(r, Code("PbTl")));
    Check(D().PutReference(e.get(), kNull, r));
  });
  // Painting on a hiding mask reveals the effect (white), on a revealing mask hides it.
  SetColour(Code("FrgC"), hide ? 255.0 : 0.0);
  SetColour(Code("BckC"), hide ? 0.0 : 255.0);
}

void MakeTemporaryBackground() {
  PlayEvent(kEventSelect, [](Event& e) { LayerIndexTarget(e, kNull, 1); });
  PlayEvent(kEventMake, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutClass(r, kClassLayer));
    Check(D().PutReference(e.get(), kNull, r));
    TypeID below = 0;
    Check(frame::ActionControl().StringIDToTypeID("below", &below));
    Check(D().PutBoolean(e.get(), below, 1));
  });
  PlayEvent(kEventMake, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutClass(r, Code("BckL")));
    Check(D().PutReference(e.get(), kNull, r));
    LayerIndexTarget(e, kUsing, 1);
  });
}

void RemoveTemporaryBackground() {
  PlayEvent(kEventDelete, [](Event& e) { LayerIndexTarget(e, kNull, 0); });
}

void TargetTopLayer() {
  PlayEvent(kEventSet, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutProperty(r, kClassChannel, Code("fsel")));
    Check(D().PutReference(e.get(), kNull, r));
    Check(D().PutEnumerated(e.get(), kTo, kTypeOrdinal, Code("None")));
  });
  // A throw-away layer made on top and selected as the front layer leaves the
  // topmost real layer targeted once it is deleted.
  PlayEvent(kEventMake, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutClass(r, kClassLayer));
    Check(D().PutReference(e.get(), kNull, r));
    PIActionDescriptor layer = e.NewObject();
    Check(D().PutString(layer, kName, "~tmp"));
    Check(D().PutUnitFloat(layer, kOpacity, Code("#Prc"), 0));
    Check(D().PutObject(e.get(), kUsing, kClassLayer, layer));
  });
  PlayEvent(kEventSelect, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutEnumerated(r, kClassLayer, kTypeOrdinal, Code("Frnt")));
    Check(D().PutReference(e.get(), kNull, r));
    Check(D().PutBoolean(e.get(), Code("MkVs"), 0));
  });
  PlayEvent(kEventDelete, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutName(r, kClassLayer, "~tmp"));
    Check(D().PutReference(e.get(), kNull, r));
  });
}

void PurgeClipboard() {
  PlayEvent(Code("Prge"), [](Event& e) {
    Check(D().PutEnumerated(e.get(), kNull, Code("PrgI"), Code("Clpb")));
  });
}

void ResetChannelTarget() {
  const SPErr made = PlayEvent(kEventMake, [](Event& e) {
    PIActionDescriptor channel = e.NewObject();
    Check(D().PutEnumerated(channel, Code("ClrI"), Code("MskI"), Code("MskA")));
    PIActionDescriptor colour = e.NewObject();
    Check(D().PutFloat(colour, Code("Rd  "), 255));
    Check(D().PutFloat(colour, Code("Grn "), 0));
    Check(D().PutFloat(colour, Code("Bl  "), 0));
    Check(D().PutObject(channel, Code("Clr "), Code("RGBC"), colour));
    Check(D().PutInteger(channel, kOpacity, 50));
    Check(D().PutObject(e.get(), kNew, kClassChannel, channel));
  });
  // Without the new channel the target is whatever the user had targeted, and
  // deleting it would lose the user's channel.
  if (made != 0) return;
  PlayEvent(kEventDelete, [](Event& e) {
    PIActionReference r = e.NewReference();
    Check(R().PutEnumerated(r, kClassChannel, kTypeOrdinal, kEnumTarget));
    Check(D().PutReference(e.get(), kNull, r));
  });
}

}  // namespace varnex
