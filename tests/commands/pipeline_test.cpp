// Command sequences as the effect pipeline and the preview play them, checked
// against pixels, layers, names and history computed here.
#include <cmath>

#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Builds documents in memory, drives them with event descriptors through MustPlay, Play and
// SuspendHistory, and reads the resulting state back. Commands often address the current target
// instead of a fixed object, so each test depends on the order of its selects, makes and deletes.
// Expected pixels come from rasters saved before the commands ran or from a freshly built ramp.
// Steps grouped in SuspendHistory share one history entry, which the tests confirm by comparing
// the whole list of history names.
const TypeID kLyr = C("Lyr "), kDcmn = C("Dcmn"), kChnl = C("Chnl"), kSnpS = C("SnpS");

// Names come in stacking order, bottom layer first, so a background is at the front of the list.
std::vector<std::string> LayerNames(const Document& doc) {
  std::vector<std::string> names;
  for (const auto& l : doc.state().layers) names.push_back(l.name);
  return names;
}

// Oldest state first. Comparing the full list also catches an extra state that a command should
// not have left.
std::vector<std::string> HistoryNames(const Document& doc) {
  std::vector<std::string> names;
  for (const auto& h : doc.history()) names.push_back(h.name);
  return names;
}

// A document without a background: one half-transparent layer over nothing.
DocState LayerOnly(int w, int h, int depth) {
  DocState s;
  s.width = w, s.height = h, s.mode = ColorMode::RGB, s.depth = depth;
  Layer l = MakeLayer(s, 1, "Layer 0", false);
  Raster ramp = Ramp(w, h, 4, depth);
  // Overwrites the ramp's transparency channel in every pixel. At depth 8, with a maximum of 255,
  // the integer division gives 127.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ramp.set(x, y, 3, Raster::MaxValue(depth) / 2);
  l.pixels = MakeShared(std::move(ramp));
  s.layers.push_back(std::move(l));
  return s;
}

TEST_F(CommandTest, TemporaryBackgroundIsMadeBelowAndRemovedAgain) {
  Document& doc = AddDocument(LayerOnly(6, 4, 8));
  // A deep copy taken before any command, so the last check can show that the layer came through
  // the background's making and removal unchanged.
  const Raster before = doc.state().layers[0].pixels->Clone();

  // Without a background, layer indexes start at 1, so this picks "Layer 0". It must be the target
  // because the next command places its new layer relative to the target.
  MustPlay(C("slct"), [] { Descriptor d; d.Put(C("null"), Ref().Index(kLyr, 1)); return d; }());
  Descriptor below;
  below.Put(C("null"), Ref().Class(kLyr));
  below.Put(StringIDToTypeID("below"), Value::Boolean(true));
  MustPlay(C("Mk  "), below);
  EXPECT_EQ(LayerNames(doc), (std::vector<std::string>{"Layer 1", "Layer 0"}));
  Descriptor bg;
  bg.Put(C("null"), Ref().Class(C("BckL")));
  // Index 1 now means the new bottom layer, "Layer 1", because it was inserted beneath the old
  // one. That layer is converted, and "Layer 0" stays as it was.
  bg.Put(C("Usng"), Ref().Index(kLyr, 1));
  MustPlay(C("Mk  "), bg);
  ASSERT_TRUE(doc.state().hasBackground());
  EXPECT_EQ(LayerNames(doc), (std::vector<std::string>{"Background", "Layer 0"}));
  // The empty layer became a white background (the background colour).
  EXPECT_EQ(doc.state().layers[0].pixels->at(3, 2, 1), 255u);
  // A background has no transparency channel: three colour channels remain of the layer's four.
  EXPECT_EQ(doc.state().layers[0].pixels->channels(), 3);
  // The composite now shows the half-transparent layer over white.
  Raster flat = CompositeImage(doc.state());
  // The two weights add up to 255, so a sample of 255 stays 128 + 127 = 255 over white. The
  // tolerance of 1 absorbs rounding in the compositor.
  EXPECT_NEAR(flat.at(2, 1, 0), std::lround(before.at(2, 1, 0) * 128.0 / 255 + 255 * 127.0 / 255), 1);

  // Index 0 addresses the background, which exists now; the layer above it keeps index 1.
  MustPlay(C("Dlt "), [] { Descriptor d; d.Put(C("null"), Ref().Index(kLyr, 0)); return d; }());
  EXPECT_EQ(LayerNames(doc), (std::vector<std::string>{"Layer 0"}));
  EXPECT_EQ(doc.state().layers[0].pixels->at(2, 1, 0), before.at(2, 1, 0));
  EXPECT_EQ(HistoryNames(doc),
            (std::vector<std::string>{"Open", "New Layer", "Background From Layer", "Delete Layer"}));
}

TEST_F(CommandTest, TargetTopLayerLeavesTheTopmostLayerTargeted) {
  DocState s = SolidState(4, 4, ColorMode::RGB, 8, {0.5, 0.5, 0.5});
  s.layers.push_back(MakeLayer(s, 2, "Layer 1", false));
  s.layers.push_back(MakeLayer(s, 3, "Layer 2", false));
  // Targets the background on purpose: the new layer must land directly above it, not on top of
  // the stack, so that the later select has something to change.
  s.targetLayer = 0;
  Raster sel(4, 4, 1, 8);
  sel.Fill(255);
  s.selection = MakeShared(std::move(sel));
  Document& doc = AddDocument(std::move(s));

  // Setting the fsel channel property to None drops the selection. The document was given a fully
  // selected raster so that this has a visible effect.
  Descriptor none;
  none.Put(C("null"), Ref().Property(kChnl, C("fsel")));
  none.Put(C("T   "), Value::Enumerated(C("Ordn"), C("None")));
  MustPlay(C("setd"), none);
  EXPECT_FALSE(doc.state().hasSelection());
  Descriptor tmpProps;
  tmpProps.Put(C("Nm  "), Value::String("~tmp"));
  tmpProps.Put(C("Opct"), Value::UnitFloat(C("#Prc"), 0));
  Descriptor tmp;
  tmp.Put(C("null"), Ref().Class(kLyr));
  tmp.Put(C("Usng"), Value::Object(kLyr, tmpProps));
  MustPlay(C("Mk  "), tmp);
  EXPECT_EQ(LayerNames(doc), (std::vector<std::string>{"Background", "~tmp", "Layer 1", "Layer 2"}));
  EXPECT_EQ(doc.state().layers[1].opacity, 0);
  // Runs before the delete, while "~tmp" still exists. The delete then goes by name, so it does
  // not depend on the target and leaves the top layer targeted.
  Descriptor front;
  front.Put(C("null"), Ref().Ordinal(kLyr, C("Frnt")));
  front.Put(C("MkVs"), Value::Boolean(false));
  MustPlay(C("slct"), front);
  MustPlay(C("Dlt "), [] { Descriptor d; d.Put(C("null"), Ref().Name(kLyr, "~tmp")); return d; }());
  EXPECT_EQ(LayerNames(doc), (std::vector<std::string>{"Background", "Layer 1", "Layer 2"}));

  // A reference is written from the inside out: the property, then the layer, then the document
  // that holds it. Asking by name matters, because the delete moved "Layer 2" from index 3 to
  // index 2.
  Descriptor name = Get(Ref().Property(C("Prpr"), C("Nm  ")).Ordinal(kLyr, C("Trgt")).Ordinal(kDcmn, C("Trgt")).r);
  std::string targetName;
  ASSERT_TRUE(name.GetString(C("Nm  "), targetName));
  EXPECT_EQ(targetName, "Layer 2");
}

// Merge mode: a merged duplicate is processed and copied, then pasted back into
// the original as one named layer on top, with a mask, in one history step.
TEST_F(CommandTest, MergeModeBringsTheResultBackAsOneMaskedLayer) {
  DocState s = SolidState(40, 30, ColorMode::RGB, 16, {0.2, 0.4, 0.6}, 300);
  Layer top = MakeLayer(s, 2, "Glow", false);
  top.pixels = MakeShared(Ramp(40, 30, 4, 16));
  top.blend = BlendMode::Screen;
  top.opacity = 60;
  s.layers.push_back(std::move(top));
  Document& original = AddDocument(std::move(s), "photo.tif");
  const uint32_t originalId = original.id();
  // Computed before the duplicate is made, as the independent value its single merged layer is
  // compared with.
  const Raster expectedComposite = CompositeImage(original.state());

  // Selecting by identifier works whatever the front-to-back order is. The same descriptor is
  // played again after the copy is closed.
  Descriptor select;
  select.Put(C("null"), Ref().Id(kDcmn, originalId));
  MustPlay(C("slct"), select);
  Descriptor dup;
  dup.Put(C("null"), Ref().Ordinal(kDcmn, C("Frst")));
  dup.Put(C("Mrgd"), Value::Boolean(true));
  MustPlay(C("Dplc"), dup);
  // Duplicating brings the new document to the front, so active() is the copy here. The identifier
  // check below proves it is not the original.
  Document& copy = active();
  ASSERT_NE(copy.id(), originalId);
  ASSERT_EQ(copy.state().layers.size(), 1u);
  EXPECT_TRUE(copy.state().layers[0].background);
  EXPECT_EQ(FirstDifferenceForTest(*copy.state().layers[0].pixels, expectedComposite), -1);

  // Shared by both halves of the test: 50 percent turns 40 x 30 into 20 x 15 in the copy and in
  // the original alike, so the pasted pixels line up one to one.
  auto resize = [] {
    Descriptor d;
    d.Put(C("Wdth"), Value::UnitFloat(C("#Prc"), 50));
    d.Put(C("CnsP"), Value::Boolean(true));
    d.Put(C("Intr"), Value::Enumerated(C("Intp"), C("Bcbc")));
    return d;
  };
  // Names the target document, not a particular one. The first suspended block therefore records
  // its step in the copy and the second, after the original is selected again, in the original.
  Reference target = Ref().Ordinal(kDcmn, C("Trgt")).r;
  // Each failure is returned at once, so the code that SuspendHistory hands back belongs to the
  // first command that failed. Selecting everything must come before CpyM, which then takes the
  // whole image.
  SPErr body = host_->SuspendHistory(target, [&] {
    if (SPErr e = Play(C("ImgS"), resize())) return e;
    Descriptor all;
    all.Put(C("null"), Ref().Property(kChnl, C("fsel")));
    all.Put(C("T   "), Value::Enumerated(C("Ordn"), C("Al  ")));
    if (SPErr e = Play(C("setd"), all)) return e;
    return Play(C("CpyM"));
  }, "Corvane Varnex");
  ASSERT_EQ(body, 0) << message_;
  EXPECT_EQ(HistoryNames(copy), (std::vector<std::string>{"Duplicate Image", "Corvane Varnex"}));
  // Composited into a raster of its own while the copy is still open; the copy is closed next, and
  // these pixels are needed for the final comparison.
  const Raster processed = CompositeImage(copy.state());
  EXPECT_EQ(processed.width(), 20);
  EXPECT_EQ(processed.height(), 15);

  Descriptor close;
  // Closes without saving. The clipboard content has to outlive the document, since the paste
  // happens afterwards.
  close.Put(C("Svng"), Value::Enumerated(C("YsN "), C("N   ")));
  MustPlay(C("Cls "), close);
  MustPlay(C("slct"), select);
  ASSERT_EQ(&active(), &original);

  // Only the last command's code is returned here. The earlier steps are covered by the checks on
  // size, layer names, target and pixels that follow.
  SPErr back = host_->SuspendHistory(target, [&] {
    Play(C("ImgS"), resize());
    Descriptor bg;
    bg.Put(C("null"), Ref().Property(kLyr, C("Bckg")));
    Play(C("slct"), bg);
    Descriptor paste;
    paste.Put(C("AntA"), Value::Enumerated(C("Annt"), C("Anno")));
    Play(C("past"), paste);
    Descriptor props;
    props.Put(C("Nm  "), Value::String("Corvane Varnex Layer"));
    // The rename addresses the target layer, which works because the paste leaves its new layer
    // targeted. The move and the mask below rely on the same thing.
    Descriptor name;
    name.Put(C("null"), Ref().Ordinal(kLyr, C("Trgt")));
    name.Put(C("T   "), Value::Object(kLyr, props));
    Play(C("setd"), name);
    Descriptor move;
    move.Put(C("null"), Ref().Ordinal(kLyr, C("Trgt")));
    // Puts the layer on top whichever layer was targeted at the paste. The background was selected
    // just before, so the place above "Glow" is secured by this step.
    move.Put(C("T   "), Ref().Ordinal(kLyr, C("Frnt")));
    Play(C("move"), move);
    Descriptor mask;
    mask.Put(C("Nw  "), Value::Class(kChnl));
    mask.Put(C("At  "), Ref().Enum(kChnl, kChnl, C("Msk ")));
    mask.Put(C("Usng"), Value::Enumerated(C("UsrM"), C("RvlA")));
    return Play(C("Mk  "), mask);
  }, "Corvane Varnex");
  ASSERT_EQ(back, 0) << message_;

  const DocState& r = original.state();
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(LayerNames(original), (std::vector<std::string>{"Background", "Glow", "Corvane Varnex Layer"}));
  EXPECT_EQ(r.targetLayer, 2);
  // Making a mask also turns editing to the mask, while the target layer stays the pasted one.
  EXPECT_EQ(r.target, EditTarget::LayerMask);
  ASSERT_TRUE(r.layers[2].mask);
  // 32768 is the full value of a 16-bit sample in this host, so the mask hides nothing.
  EXPECT_EQ(r.layers[2].mask->at(5, 5, 0), 32768u);
  // The pasted layer holds the processed pixels where they came from, opaque.
  const Raster& pasted = *r.layers[2].pixels;
  // Samples a grid of 4 rows by 7 columns, which still shows a shift of the pasted layer because
  // the ramp content varies with position.
  for (int y = 0; y < 15; y += 4)
    for (int x = 0; x < 20; x += 3) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(pasted.at(x, y, c), processed.at(x, y, c)) << x << "," << y;
      ASSERT_EQ(pasted.at(x, y, 3), 32768u);
    }
  // Six commands ran in the block, yet one entry follows "Open".
  EXPECT_EQ(HistoryNames(original), (std::vector<std::string>{"Open", "Corvane Varnex"}));
  EXPECT_DOUBLE_EQ(r.resolution, 300);
}

// The preview document: a merged, converted copy with snapshots at full and
// reduced size, a history cleared down to one state, and a zoom crop.
TEST_F(CommandTest, PreviewDocumentSnapshotsAndZoom) {
  DocState s = SolidState(1200, 800, ColorMode::RGB, 8, {0, 0, 0});
  // Replaces the flat colour by a ramp, so that a crop taken from the wrong place would show in
  // the pixel values.
  s.layers[0].pixels = MakeShared(Ramp(1200, 800, 3, 8));
  AddDocument(std::move(s), "big.png");

  Descriptor dup;
  dup.Put(C("null"), Ref().Ordinal(kDcmn, C("Frst")));
  dup.Put(C("Nm  "), Value::String("Tessela Preview"));
  dup.Put(C("Mrgd"), Value::Boolean(true));
  MustPlay(C("Dplc"), dup);
  Document& preview = active();
  EXPECT_EQ(preview.title(), "Tessela Preview");
  Descriptor convert;
  convert.Put(C("null"), Ref().Ordinal(kDcmn, C("Trgt")));
  convert.Put(C("TMd "), Value::Class(C("RGBM")));
  convert.Put(C("Inte"), Value::Enumerated(C("Inte"), C("Clrm")));
  convert.Put(C("MpBl"), Value::Boolean(true));
  convert.Put(C("Dthr"), Value::Boolean(true));
  MustPlay(StringIDToTypeID("convertToProfile"), convert);
  EXPECT_EQ(preview.state().profile.name, "sRGB IEC61966-2.1");

  // Snapshots the current history state of the target document. The full flag adds the Usng entry,
  // which the zoom snapshot further down goes without.
  auto snapshot = [&](const std::string& name, bool full) {
    Descriptor d;
    d.Put(C("null"), Ref().Class(kSnpS));
    d.Put(C("From"), Ref().Property(C("HstS"), C("CrnH")));
    d.Put(C("Nm  "), Value::String(name));
    if (full) d.Put(C("Usng"), Value::Enumerated(C("HstS"), C("FllD")));
    MustPlay(C("Mk  "), d);
  };
  auto selectSnapshot = [&](const std::string& name) {
    Descriptor d;
    d.Put(C("null"), Ref().Name(kSnpS, name));
    MustPlay(C("slct"), d);
  };
  // Drops the history states but keeps the snapshots. Callers select a snapshot first, so the one
  // state left holds that snapshot's image.
  auto clearHistory = [&] {
    Descriptor d;
    d.Put(C("null"), Ref().Property(C("Prpr"), C("HsSt")).Ordinal(kDcmn, C("Trgt")));
    MustPlay(C("Cler"), d);
  };
  snapshot("Image", true);
  Descriptor fit;
  fit.Put(C("Wdth"), Value::UnitFloat(C("#Pxl"), 512));
  fit.Put(C("CnsP"), Value::Boolean(true));
  fit.Put(C("Intr"), Value::Enumerated(C("Intp"), C("Bcbc")));
  MustPlay(C("ImgS"), fit);
  EXPECT_EQ(preview.state().width, 512);
  EXPECT_EQ(preview.state().height, 341);  // 800 x 512 / 1200, rounded
  snapshot("Preview", true);
  Descriptor gone;
  // The duplicate has no snapshot under its own title, so the delete must fail with the precise
  // code and name the missing object in the message.
  gone.Put(C("null"), Ref().Name(kSnpS, "Tessela Preview"));
  EXPECT_EQ(Play(C("Dlt "), gone), kNoSuchObjectErr);
  EXPECT_NE(message_.find("Tessela Preview"), std::string::npos) << message_;
  selectSnapshot("Preview");
  clearHistory();
  ASSERT_EQ(preview.history().size(), 1u);
  // "Image" and "Preview" survive the clearing, and nothing else is there.
  EXPECT_EQ(preview.snapshots().size(), 2u);

  // Zoom: a crop of the full-size state, exactly previewWidth x previewHeight.
  selectSnapshot("Image");
  // The full size returns although the document was reduced and its history cleared: the snapshot
  // keeps its own state.
  EXPECT_EQ(preview.state().width, 1200);
  Descriptor rect;
  // The sides give 712 - 200 = 512 by 441 - 100 = 341, the size of the reduced preview. The zero
  // width, height and resolution below leave the cropped pixels unscaled.
  rect.Put(C("Top "), Value::UnitFloat(C("#Pxl"), 100));
  rect.Put(C("Left"), Value::UnitFloat(C("#Pxl"), 200));
  rect.Put(C("Btom"), Value::UnitFloat(C("#Pxl"), 441));
  rect.Put(C("Rght"), Value::UnitFloat(C("#Pxl"), 712));
  rect.Put(C("Angl"), Value::UnitFloat(C("#Ang"), 0));
  rect.Put(C("Wdth"), Value::UnitFloat(C("#Pxl"), 0));
  rect.Put(C("Hght"), Value::UnitFloat(C("#Pxl"), 0));
  rect.Put(C("Rslt"), Value::UnitFloat(C("#Rsl"), 0));
  Descriptor crop;
  crop.Put(C("T   "), Value::Object(C("Rctn"), rect));
  MustPlay(C("Crop"), crop);
  ASSERT_EQ(preview.state().width, 512);
  ASSERT_EQ(preview.state().height, 341);
  const Raster& zoom = *preview.state().layers[0].pixels;
  const Raster source = Ramp(1200, 800, 3, 8);
  // Exact equality shows that the crop shifts by (200, 100) without resampling, and that the
  // earlier profile conversion left these values alone. The row step of 17 ends on the last row,
  // 340.
  for (int y = 0; y < 341; y += 17)
    for (int x = 0; x < 512; x += 13) ASSERT_EQ(zoom.at(x, y, 1), source.at(x + 200, y + 100, 1));
  Descriptor zoomGone;
  zoomGone.Put(C("null"), Ref().Name(kSnpS, "Zoom"));
  EXPECT_NE(Play(C("Dlt "), zoomGone), 0);  // nothing to delete the first time
  snapshot("Zoom", false);
  selectSnapshot("Zoom");
  clearHistory();
  EXPECT_EQ(preview.state().width, 512);

  // A generation: effects in one suspended step, then merge visible.
  selectSnapshot("Preview");
  // Starts from the reduced "Preview" state, not from the zoom. The grey conversion stands for an
  // effect, and the added layer gives the merge something to flatten.
  SPErr code = host_->SuspendHistory(Ref().Ordinal(kDcmn, C("Trgt")).r, [&] {
    Descriptor gray;
    gray.Put(C("T   "), Value::Class(C("Grys")));
    if (SPErr e = Play(C("CnvM"), gray)) return e;
    Descriptor layer;
    layer.Put(C("null"), Ref().Class(kLyr));
    if (SPErr e = Play(C("Mk  "), layer)) return e;
    if (SPErr e = Play(C("MrgV"))) return e;
    Descriptor rgb;
    rgb.Put(C("T   "), Value::Class(C("RGBM")));
    return Play(C("CnvM"), rgb);
  }, "Tessela Preview");
  ASSERT_EQ(code, 0) << message_;
  // The state left by the last clearing is gone too: a step taken from a selected snapshot starts
  // the list again.
  EXPECT_EQ(HistoryNames(preview), (std::vector<std::string>{"Tessela Preview"}));
  EXPECT_EQ(preview.state().mode, ColorMode::RGB);
  EXPECT_EQ(preview.state().layers.size(), 1u);
  const Raster& shown = *preview.state().layers[0].pixels;
  EXPECT_EQ(shown.at(10, 10, 0), shown.at(10, 10, 2));  // grey in RGB

  Descriptor closePreview;
  closePreview.Put(C("Svng"), Value::Enumerated(C("YsN "), C("N   ")));
  MustPlay(C("Cls "), closePreview);
  // Closing the preview leaves the source document alone in the set; the preview reference must
  // not be used from here on.
  EXPECT_EQ(docs().Count(), 1u);
}

}  // namespace
}  // namespace tessela::hostapp::testing
