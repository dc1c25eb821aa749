// Running a filter plug-in: the filter case, the filter record, the selectors, and
// the new state of the document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "filter_session.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/hostapp/descriptor_io.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

namespace {

thread_local FilterSession* g_current = nullptr;

OSErr AdvanceStateProc() {
  FilterSession* s = g_current;
  if (s == nullptr) return kParamErr;
  try {
    return s->Advance();
  } catch (...) {
    return static_cast<OSErr>(kHostInternalError);
  }
}

int32_t AbortProc() { return 0; }
void ProgressProc(int32_t, int32_t) {}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
Rect16 ToRect16(const VRect& r) { return Rect16{Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)}; }

VRect NonZeroBounds(const Raster& r, int c) {
  VRect box{};
  hostapp::NonZeroBounds(r, c, box.left, box.top, box.right, box.bottom);
  return box;
}

// The bounding box of the selected pixels (those above zero).
VRect SelectionBounds(const Raster& sel) { return NonZeroBounds(sel, 0); }

bool FullyTransparent(const Raster& r, int plane) { return EmptyRect(NonZeroBounds(r, plane)); }

// The host's handle suite, acquired for one run through the basic suite like any
// plug-in would, so the handles it makes are the ones plug-ins can read.
class HandleSuite {
 public:
  explicit HandleSuite(const SPBasicSuite* basic) : basic_(basic) {
    const void* procs = nullptr;
    code_ = basic_->AcquireSuite(kPSHandleSuite, kPSHandleSuiteVersion, &procs);
    procs_ = static_cast<const PSHandleProcs*>(procs);
  }
  ~HandleSuite() {
    if (procs_ != nullptr) basic_->ReleaseSuite(kPSHandleSuite, kPSHandleSuiteVersion);
  }
  HandleSuite(const HandleSuite&) = delete;
  HandleSuite& operator=(const HandleSuite&) = delete;
  SPErr code() const { return procs_ != nullptr ? kNoErr : (code_ != kNoErr ? code_ : kErrParm); }

  Handle FromDescriptor(const Descriptor& d) {
    std::vector<uint8_t> bytes = FlattenDescriptor(d);
    Handle h = procs_->New(static_cast<int32_t>(bytes.size()));
    if (h == nullptr) throw HostFailure(kMemFullErr, "Not enough memory for the filter's parameters");
    void* address = nullptr;
    int32_t old = 0;
    procs_->SetLock(h, 1, &address, &old);
    if (address != nullptr && !bytes.empty()) std::memcpy(address, bytes.data(), bytes.size());
    procs_->SetLock(h, 0, &address, &old);
    return h;
  }
  // The descriptor a plug-in handed back; false when the handle is not a readable one.
  bool ToDescriptor(Handle h, Descriptor& out) {
    int32_t size = procs_->GetSize(h);
    if (size <= 0) return false;
    void* address = nullptr;
    int32_t old = 0;
    procs_->SetLock(h, 1, &address, &old);
    bool ok = address != nullptr;
    if (ok) {
      try {
        out = UnflattenDescriptor(static_cast<const uint8_t*>(address), static_cast<size_t>(size));
      } catch (const HostFailure&) {
        ok = false;
      }
    }
    procs_->SetLock(h, 0, &address, &old);
    return ok;
  }
  void Dispose(Handle h) {
    if (h != nullptr) procs_->Dispose(h);
  }

 private:
  const SPBasicSuite* basic_;
  const PSHandleProcs* procs_ = nullptr;
  SPErr code_ = kNoErr;
};

// Makes a session the current one for advanceState and the ports while it runs.
class CurrentSession {
 public:
  explicit CurrentSession(FilterSession& s) : s_(s) {
    s.previous = g_current;
    g_current = &s;
  }
  ~CurrentSession() { g_current = s_.previous; }
  CurrentSession(const CurrentSession&) = delete;
  CurrentSession& operator=(const CurrentSession&) = delete;

 private:
  FilterSession& s_;
};

uint32_t MatValue(int handling, int plane, const FilterSession& s) {
  const uint32_t full = Raster::MaxValue(s.source->depth());
  auto scaled = [&](double level) {
    return static_cast<uint32_t>(std::lround(level * full / 255.0));
  };
  const DocumentSet& docs = s.host.documents();
  auto colorOf = [&](const RGBColor& c) {
    if (s.state.mode == ColorMode::Grayscale) return scaled(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
    return scaled(plane == 0 ? c.r : (plane == 1 ? c.g : c.b));
  };
  switch (handling) {
    case kWhiteMat:
    case kWhiteZap: return full;
    case kGrayMat:
    case kGrayZap: return s.source->depth() == 16 ? 16384u : 128u;
    case kBackgroundZap: return colorOf(const_cast<DocumentSet&>(docs).background());
    case kForegroundZap: return colorOf(const_cast<DocumentSet&>(docs).foreground());
    default: return 0;
  }
}

// Refuses documents the filter cannot work on: modes the host does not edit,
// modes the plug-in does not list, documents without a layer.
void CheckFilterApplies(const LoadedPlugin& plugin, const DocState& st, const std::string& name) {
  if (!IsEditableMode(st.mode))
    throw HostFailure(kNotAvailableErr, "The filter " + name + " cannot work on " + ModeName(st.mode) + " images");
  if (!plugin.info.modes.empty()) {
    const std::string wanted = st.mode == ColorMode::Grayscale ? "grayscale" : "rgb";
    if (std::find(plugin.info.modes.begin(), plugin.info.modes.end(), wanted) == plugin.info.modes.end())
      throw HostFailure(kNotAvailableErr, "The filter " + name + " is not available for " +
                                              ModeName(st.mode) + " images");
  }
  if (st.layers.empty()) throw HostFailure(kNotAvailableErr, "The filter " + name + " needs a layer to work on");
}

// What the filter reads and writes: the target's raster, its planes and the selection.
void ChooseSource(FilterSession& s, const std::string& name) {
  const DocState& st = s.state;
  const Layer& layer = st.target_layer();
  switch (st.target) {
    case EditTarget::Composite:
      s.source = layer.pixels.get();
      s.colorPlanes = st.colorChannels();
      s.transparency = layer.hasTransparency() && s.source != nullptr && s.source->channels() > s.colorPlanes;
      break;
    case EditTarget::LayerMask:
      s.source = layer.mask.get();
      s.colorPlanes = 1;
      break;
    case EditTarget::Alpha:
      if (st.alphaIndex >= 0 && st.alphaIndex < static_cast<int>(st.alphas.size()))
        s.source = st.alphas[st.alphaIndex].pixels.get();
      s.colorPlanes = 1;
      break;
  }
  if (s.source == nullptr || s.source->empty())
    throw HostFailure(kNotAvailableErr, "The filter " + name + " has nothing to work on in the target");
  s.planes = s.colorPlanes + (s.transparency ? 1 : 0);
  s.selection = st.selection.get();
}

// The filter case: flat, flat with a selection, (floating,) editable transparency,
// editable transparency with a selection; refused when the plug-in cannot handle
// it, else its mats are set.
void ChooseFilterCase(FilterSession& s, const std::string& name) {
  const PluginEntryInfo& info = s.plugin.info;
  const int caseIndex = s.transparency ? (s.selection ? 4 : 3) : (s.selection ? 1 : 0);
  s.caseInfo = FilterCaseInfo{kStraight, kStraight, 0, 0};
  if (caseIndex < static_cast<int>(info.filterCases.size())) s.caseInfo = info.filterCases[caseIndex];
  if (s.caseInfo.inputHandling == kCantFilter || s.caseInfo.outputHandling == kCantFilter)
    throw HostFailure(kNotAvailableErr, "The filter " + name + " cannot work on " +
                                            (s.transparency ? "a layer with transparency" : "this image") +
                                            (s.selection ? " with a selection" : ""));
  if (s.state.target == EditTarget::LayerMask && !(s.caseInfo.flags1 & kFiltersLayerMask))
    throw HostFailure(kNotAvailableErr, "The filter " + name + " cannot work on a layer mask");
  if (s.transparency && !(s.caseInfo.flags1 & kWorksWithBlankData) && FullyTransparent(*s.source, s.planes - 1))
    throw HostFailure(kNotAvailableErr, "The filter " + name + " cannot work on an empty layer");
  for (int p = 0; p < s.colorPlanes && p < 4; ++p) {
    s.matColor[0][p] = MatValue(s.caseInfo.inputHandling, p, s);
    s.matColor[1][p] = MatValue(s.caseInfo.outputHandling, p, s);
  }
}

// The rectangle the filter works on: the selection's bounds, or the whole image.
VRect FilterArea(const FilterSession& s, const std::string& name) {
  const VRect whole{0, 0, s.state.height, s.state.width};
  if (s.selection == nullptr) return whole;
  const VRect area = SelectionBounds(*s.selection);
  if (EmptyRect(area)) throw HostFailure(kNotAvailableErr, "The filter " + name + ": no pixels are selected");
  return area;
}

// The filter record as the selectors find it on their first call.
void FillFilterRecord(FilterSession& s, const VRect& area) {
  const DocState& st = s.state;
  s.BuildDocumentInfo();
  FilterRecord& r = s.record;
  r.abortProc = AbortProc;
  r.progressProc = ProgressProc;
  r.imageSize = Point16{Clamp16(st.height), Clamp16(st.width)};
  r.planes = static_cast<int16_t>(s.planes);
  r.filterRect = ToRect16(area);
  const RGBColor& bg = s.host.documents().background();
  const RGBColor& fg = s.host.documents().foreground();
  const double bgc[3] = {bg.r, bg.g, bg.b}, fgc[3] = {fg.r, fg.g, fg.b};
  for (int i = 0; i < 3; ++i) {
    r.background[i] = static_cast<uint8_t>(std::lround(std::clamp(bgc[i], 0.0, 255.0)));
    r.foreground[i] = static_cast<uint8_t>(std::lround(std::clamp(fgc[i], 0.0, 255.0)));
  }
  r.maxSpace = r.bufferSpace = 1 << 30;
  r.isFloating = 0;
  r.haveMask = s.selection != nullptr ? 1 : 0;
  r.autoMask = (s.caseInfo.flags1 & kWritesOutsideSelection) ? 0 : 1;
  r.advanceState = AdvanceStateProc;
  r.imageMode = st.mode == ColorMode::Grayscale ? 1 : 3;
  r.depth = s.source->depth();
  r.descriptorParameters = &s.descriptorParameters;
  r.documentInfo = &s.documentInfo;
  r.sSPBasic = s.host.basicSuite();
  r.plugInRef = s.plugin.ref();
  if (FilterOptions().offerBigDocument) {
    s.big.PluginUsing32BitCoordinates = 0;
    s.big.imageSize32 = VPoint{st.height, st.width};
    s.big.filterRect32 = area;
    s.big.wholeSize32 = VPoint{st.height, st.width};
    r.bigDocumentData = &s.big;
  }
  r.hostPrivate = &s;
}

// Calls the selectors in their order: parameters (with the dialog), prepare,
// start, continue while the rectangles ask for data, finish. The plug-in's code, 0
// when it completed.
int16_t CallSelectors(FilterSession& s, int32_t dialogOption) {
  LoadedPlugin& plugin = s.plugin;
  FilterRecord& r = s.record;
  int16_t code = 0;
  CurrentSession current(s);
  intptr_t data = reinterpret_cast<intptr_t>(plugin.globals);
  auto call = [&](int16_t selector) {
    int16_t out = 0;
    plugin.filterEntry()(selector, &r, &data, &out);
    plugin.globals = reinterpret_cast<void*>(data);
    return out;
  };
  if (dialogOption == kDialogDisplay) code = call(filterSelectorParameters);
  if (code == 0) code = call(filterSelectorPrepare);
  if (code == 0) code = call(filterSelectorStart);
  // Between continue calls the host hands out what the rectangles ask for; a
  // plug-in that keeps asking for the same thing without end is stopped.
  VRect last[3] = {};
  int repeats = 0;
  while (code == 0) {
    OSErr e = s.Advance();
    if (e != kNoErr) {
      code = e;
      break;
    }
    if (s.RectsEmpty()) break;
    const BigDocumentStruct* b = r.bigDocumentData;
    const bool wide = b != nullptr && b->PluginUsing32BitCoordinates != 0;
    VRect now[3] = {wide ? b->inRect32 : VRect{r.inRect.top, r.inRect.left, r.inRect.bottom, r.inRect.right},
                    wide ? b->outRect32 : VRect{r.outRect.top, r.outRect.left, r.outRect.bottom, r.outRect.right},
                    wide ? b->maskRect32 : VRect{r.maskRect.top, r.maskRect.left, r.maskRect.bottom, r.maskRect.right}};
    repeats = std::memcmp(now, last, sizeof now) == 0 ? repeats + 1 : 0;
    std::memcpy(last, now, sizeof now);
    if (repeats > 10000) {
      code = static_cast<int16_t>(kHostInternalError);
      break;
    }
    code = call(filterSelectorContinue);
  }
  if (code == 0) code = call(filterSelectorFinish);
  if (code == 0) s.FlushOutput();
  return code;
}

// What the filter wrote, kept outside the selection unless the filter writes
// there itself, as the document's new state.
void CommitFilterResult(FilterSession& s, const std::string& name) {
  if (s.selection != nullptr && !(s.caseInfo.flags1 & kWritesOutsideSelection))
    BlendBySelection(*s.source, s.dest, *s.selection);
  DocState next = s.state;
  Layer& target = next.target_layer();
  SharedRaster written = MakeShared(std::move(s.dest));
  switch (next.target) {
    case EditTarget::Composite: target.pixels = written; break;
    case EditTarget::LayerMask: target.mask = written; break;
    case EditTarget::Alpha: next.alphas[next.alphaIndex].pixels = written; break;
  }
  s.document.CommitFilter(std::move(next), name);
}

}  // namespace

FilterSession* CurrentFilterSession() { return g_current; }

FilterSession::FilterSession(Host& h, LoadedPlugin& p, Document& d)
    : host(h), plugin(p), document(d), state(d.state()) {}

FilterSession::~FilterSession() = default;

SPErr RunFilterPlugin(Host& host, LoadedPlugin& plugin, const Descriptor* args, int32_t dialogOption,
                      Descriptor& result) {
  const std::string name = plugin.displayName();
  Document* doc = host.documents().Active();
  if (doc == nullptr) throw HostFailure(kNotAvailableErr, "The filter " + name + " needs an open image");
  FilterSession s(host, plugin, *doc);
  CheckFilterApplies(plugin, s.state, name);
  ChooseSource(s, name);
  ChooseFilterCase(s, name);
  const VRect area = FilterArea(s, name);

  HandleSuite handles(host.basicSuite());
  if (handles.code() != kNoErr)
    throw HostFailure(handles.code(), "The filter " + name + " cannot be handed its parameters");
  Handle handedIn = args != nullptr ? handles.FromDescriptor(*args) : nullptr;
  s.descriptorParameters.descriptorParametersVersion = 0;
  s.descriptorParameters.playInfo = static_cast<int16_t>(dialogOption);
  s.descriptorParameters.recordInfo = 0;
  s.descriptorParameters.descriptor = handedIn;

  FillFilterRecord(s, area);
  const int16_t code = CallSelectors(s, dialogOption);

  // The parameters the plug-in handed back are its result (what a recording keeps).
  Handle handedBack = s.descriptorParameters.descriptor;
  if (handedBack != nullptr && handedBack != handedIn) {
    Descriptor back;
    if (handles.ToDescriptor(handedBack, back)) result = std::move(back);
    handles.Dispose(handedBack);
  }
  handles.Dispose(handedIn);

  if (code > 0) return code;  // the plug-in dealt with the outcome itself
  if (code < 0) {
    if (code != kUserCanceled)
      result.Put(code::keyMessage, Value::String("Could not complete the " + name + " filter (error " +
                                            std::to_string(code) + ")"));
    return code;
  }
  if (s.wrote) CommitFilterResult(s, name);
  return kNoErr;
}

}  // namespace tessela::hostapp
