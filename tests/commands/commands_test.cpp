// What each command does to a document, against values computed here.
#include <lcms2.h>

#include <cmath>

#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Plays commands on small generated documents and checks what they leave behind: pixels, history,
// files, profiles and host settings. Most documents are one flat colour, so the expected samples
// follow from simple arithmetic, or from lcms called directly for profile conversion. Within a
// test the plays build on one another, because a command acts on the active document, target
// layer, channel or selection that the earlier ones left; moving a play changes what the later
// checks mean. Refusals are checked through the code from Play and the text in message_.
const TypeID kLyr = C("Lyr "), kDcmn = C("Dcmn"), kChnl = C("Chnl");

// The elements of an initializer_list are const and cannot be moved from, so the values are cloned
// into the descriptor.
Descriptor Args(std::initializer_list<std::pair<TypeID, Value>> items) {
  Descriptor d;
  for (const auto& [k, v] : items) d.Put(k, v.Clone());
  return d;
}

Value Px(double v) { return Value::UnitFloat(C("#Pxl"), v); }
Value Bicubic() { return Value::Enumerated(C("Intp"), C("Bcbc")); }

TEST_F(CommandTest, ImageSizeInPixelsPointsPercentAndResolution) {
  struct Case {
    const char* what;
    Descriptor args;
    int width, height;
    double resolution;
  };
  // Every case starts from 200 x 100 pixels at 100 pixels per inch, which prints at 2 x 1 inches.
  // 72 points are one inch, so 100 pixels wide; halving the resolution with resampling gives 100 x
  // 50 at the same printed size. Without an interpolation entry the pixels stay: 288 points are 4
  // inches, and 200 pixels over 4 inches make a resolution of 50.
  const Case cases[] = {
      {"width in pixels, proportional", Args({{C("Wdth"), Px(50)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Bicubic()}}), 50, 25, 100},
      {"width in pixels, height kept", Args({{C("Wdth"), Px(50)}, {C("Intr"), Bicubic()}}), 50, 100, 100},
      {"height in pixels, square fitted by height", Args({{C("Hght"), Px(40)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Bicubic()}}), 80, 40, 100},
      {"percent", Args({{C("Wdth"), Value::UnitFloat(C("#Prc"), 25)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Bicubic()}}), 50, 25, 100},
      {"points at the resolution", Args({{C("Wdth"), Value::UnitFloat(C("#Rlt"), 72)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Bicubic()}}), 100, 50, 100},
      {"resolution with resampling keeps the printed size", Args({{C("Rslt"), Value::UnitFloat(C("#Rsl"), 50)}, {C("Intr"), Bicubic()}}), 100, 50, 50},
      {"resolution without resampling keeps the pixels", Args({{C("Rslt"), Value::UnitFloat(C("#Rsl"), 300)}}), 200, 100, 300},
      {"points without resampling change the resolution", Args({{C("Wdth"), Value::UnitFloat(C("#Rlt"), 288)}}), 200, 100, 50},
      {"nearest neighbour", Args({{C("Wdth"), Px(400)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Value::Enumerated(C("Intp"), C("Nrst"))}}), 400, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The green of 0.5 is stored as 16384, because 16-bit samples run to 32768 here; the check on
    // channel 1 below relies on it.
    DocState s = SolidState(200, 100, ColorMode::RGB, 16, {0.25, 0.5, 0.75}, 100);
    Document& doc = AddDocument(std::move(s));
    MustPlay(C("ImgS"), c.args);
    EXPECT_EQ(doc.state().width, c.width);
    EXPECT_EQ(doc.state().height, c.height);
    EXPECT_DOUBLE_EQ(doc.state().resolution, c.resolution);
    // A flat colour stays that colour whatever the resampling.
    EXPECT_EQ(doc.state().layers[0].pixels->at(c.width / 2, c.height / 2, 1), 16384u);
    EXPECT_EQ(doc.history().back().name, "Image Size");
    // Closed so that the next case does not run with this document still open; doc must not be
    // used after this.
    docs().Close(doc.id());
  }
}

// Halving the width makes the filter reach across the edge at x = 4, where opaque red meets
// transparent green. Colours must be weighted by their transparency there; a plain average would
// carry green into the visible red.
TEST_F(CommandTest, ResamplingKeepsTransparentPixelsFromLendingColor) {
  DocState s = SolidState(8, 8, ColorMode::RGB, 8, {0, 0, 0});
  Layer l = MakeLayer(s, 2, "Layer 1", false);
  // Left half opaque red, right half transparent "green" that must not show.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      l.pixels->set(x, y, 0, x < 4 ? 255 : 0);
      l.pixels->set(x, y, 1, x < 4 ? 0 : 255);
      l.pixels->set(x, y, 3, x < 4 ? 255 : 0);
    }
  s.layers.push_back(l);
  // Layers count from the bottom, so 1 is the new layer and 0 the background.
  s.targetLayer = 1;
  Document& doc = AddDocument(std::move(s));
  MustPlay(C("ImgS"), Args({{C("Wdth"), Px(4)}, {C("CnsP"), Value::Boolean(true)}, {C("Intr"), Bicubic()}}));
  const Raster& r = *doc.state().layers[1].pixels;
  for (int x = 0; x < 4; ++x) {
    // A fully transparent pixel shows no colour, so whatever is stored in it does not matter.
    if (r.at(x, 1, 3) == 0) continue;
    EXPECT_LT(r.at(x, 1, 1), 3u) << x;  // no green fringe
  }
}

TEST_F(CommandTest, ConvertModeAndDepth) {
  Document& doc = AddDocument(SolidState(4, 4, ColorMode::RGB, 8, {1.0, 0.5, 0.0}));
  MustPlay(C("CnvM"), Args({{C("T   "), Value::Class(C("Grys"))}}));
  EXPECT_EQ(doc.state().mode, ColorMode::Grayscale);
  EXPECT_EQ(doc.state().layers[0].pixels->channels(), 1);
  // Blue is 0 and its weight drops out: 0.299 * 255 + 0.587 * 128 = 151.381, so gray is 151. The
  // green is 128 because 0.5 was rounded up when the layer was filled.
  const uint32_t gray = static_cast<uint32_t>(std::lround(0.299 * 255 + 0.587 * 128));
  EXPECT_EQ(doc.state().layers[0].pixels->at(1, 1, 0), gray);
  EXPECT_EQ(doc.history().back().name, "Grayscale");
  MustPlay(C("CnvM"), Args({{C("Dpth"), Value::Integer(16)}}));
  EXPECT_EQ(doc.state().depth, 16);
  // Scales from 0..255 to 0..32768, with 127 added to round to the nearest: (151 * 32768 + 127) /
  // 255 = 19404.
  EXPECT_EQ(doc.state().layers[0].pixels->at(1, 1, 0), (gray * 32768 + 127) / 255);
  EXPECT_EQ(doc.history().back().name, "16 Bits/Channel");
  MustPlay(C("CnvM"), Args({{C("T   "), Value::Class(C("RGBM"))}}));
  EXPECT_EQ(doc.state().layers[0].pixels->channels(), 3);
  // The grey document had no RGB profile to return to, so the result takes the working one from
  // the settings.
  EXPECT_EQ(doc.state().profile.name, settings_.workingRGBProfile);
  // Converting to what it already is changes nothing, not even the history.
  const size_t states = doc.history().size();
  MustPlay(C("CnvM"), Args({{C("T   "), Value::Class(C("RGBM"))}}));
  EXPECT_EQ(doc.history().size(), states);
}

// A document in Adobe RGB converted to the working space: the colours lcms gives
// for the same profiles, and the sRGB profile attached.
TEST_F(CommandTest, ConvertToProfileUsesTheWorkingSpace) {
  // Adobe RGB (1998) made here: its primaries and gamma.
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  // One curve serves all three channels, so it is freed once. The profile keeps its own copy,
  // which is why the curve can go before the profile is saved.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE adobe = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call fills a buffer of that
  // size.
  cmsSaveProfileToMem(adobe, nullptr, &size);
  Bytes adobeBytes(size);
  cmsSaveProfileToMem(adobe, adobeBytes.data(), &size);

  DocState s = SolidState(3, 3, ColorMode::RGB, 8, {0.0, 1.0, 0.0});
  s.profile.bytes = std::make_shared<const Bytes>(adobeBytes);
  s.profile.name = "Adobe RGB (1998)";
  Document& doc = AddDocument(std::move(s));
  // Only a colour mode is named here, no target profile, so the command has to fall back on the
  // working space for that mode.
  Descriptor args = Args({{C("TMd "), Value::Class(C("RGBM"))},
                          {C("Inte"), Value::Enumerated(C("Inte"), C("Clrm"))},
                          {C("MpBl"), Value::Boolean(true)},
                          {C("Dthr"), Value::Boolean(true)}});
  MustPlay(StringIDToTypeID("convertToProfile"), args);

  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The reference must use the same intent and black point compensation as the arguments ask for,
  // or the samples could differ for reasons that have nothing to do with the command. The adobe
  // handle was left open for this.
  cmsHTRANSFORM t = cmsCreateTransform(adobe, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  // One pixel is enough, as the document is a single flat colour.
  uint8_t in[3] = {0, 255, 0}, expected[3];
  cmsDoTransform(t, in, expected, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  const Raster& r = *doc.state().layers[0].pixels;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(r.at(1, 1, c), expected[c]) << c;
  EXPECT_EQ(doc.state().profile.name, "sRGB IEC61966-2.1");
  EXPECT_EQ(doc.history().back().name, "Convert to Profile");
}

// A profile whose header names a colour space no enumeration knows (found by the
// ICC fuzz target: the sanitizer pass stopped on reading it as lcms's enum type) is
// refused as not fitting the document, like any other foreign space.
TEST_F(CommandTest, ConvertToProfileRefusesAnUnknownColourSpace) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(srgb, nullptr, &size);
  Bytes odd(size);
  cmsSaveProfileToMem(srgb, odd.data(), &size);
  cmsCloseProfile(srgb);
  // The colour space signature takes bytes 16 to 19 of an ICC header, so the profile must have at
  // least 20 bytes before they are overwritten.
  ASSERT_GE(odd.size(), 20u);
  const uint8_t space[4] = {0xBF, 'B', 'G', 'R'};  // where the header keeps the space
  for (int i = 0; i < 4; ++i) odd[16 + i] = space[i];
  DocState s = SolidState(3, 3, ColorMode::RGB, 8, {0.5, 0.5, 0.5});
  // The altered bytes go straight into the state, so the command is the first to be asked to
  // convert from them.
  s.profile.bytes = std::make_shared<const Bytes>(odd);
  s.profile.name = "odd";
  Document& doc = AddDocument(std::move(s));
  const Descriptor args = Args({{C("TMd "), Value::Class(C("RGBM"))}});
  EXPECT_NE(Play(StringIDToTypeID("convertToProfile"), args), 0);
  EXPECT_NE(message_.find("do not fit"), std::string::npos) << message_;
  // The refusal must leave the document with the profile it had.
  EXPECT_EQ(doc.state().profile.name, "odd");
}

TEST_F(CommandTest, SaveAsCopyKeepsTheDocumentsOwnFile) {
  Document& doc = AddDocument(SolidState(6, 6, ColorMode::RGB, 8, {0.2, 0.2, 0.2}), "mine.png");
  doc.setPath(File("mine.png"));
  doc.setFormat(FileFormat::PNG);
  // Set dirty beforehand, so that the check after the copy can tell a document left alone from one
  // marked as saved.
  doc.setDirty(true);
  // The save test of a run: a layered copy to a temporary name.
  MustPlay(C("save"), Args({{C("As  "), Value::Object(C("Pht3"), Descriptor())},
                            {C("In  "), Value::Alias(File("CVVarnex.psd"))},
                            {C("Cpy "), Value::Boolean(true)}}));
  // The signature at the start of a PSD file shows that the format asked for was written, not just
  // a file of that name.
  EXPECT_EQ(ReadFileBytes(File("CVVarnex.psd")).substr(0, 4), "8BPS");
  EXPECT_EQ(doc.path(), File("mine.png"));
  EXPECT_TRUE(doc.dirty());
  // Save as: the document takes the new file.
  MustPlay(C("save"), Args({{C("As  "), Value::Object(C("JPEG"), Args({{C("Qlty"), Value::Integer(8)}}))},
                            {C("In  "), Value::Alias(File("mine.jpg"))}}));
  // An ordinary save, unlike the copy, moves the document over to the new file: title and format
  // follow it and the dirty mark is cleared.
  EXPECT_EQ(doc.title(), "mine.jpg");
  EXPECT_EQ(doc.format(), FileFormat::JPEG);
  EXPECT_FALSE(doc.dirty());
  // Close with saving writes to that file.
  MustPlay(C("FltI"));
  // The file from the save above is removed first, so that finding it again proves that closing
  // wrote it.
  std::filesystem::remove(File("mine.jpg"));
  MustPlay(C("Cls "), Args({{C("Svng"), Value::Enumerated(C("YsN "), C("Ys  "))}}));
  EXPECT_TRUE(std::filesystem::exists(File("mine.jpg")));
  EXPECT_EQ(docs().Count(), 0u);
  // And open brings it back as the active document.
  MustPlay(C("Opn "), Args({{C("null"), Value::Alias(File("mine.jpg"))}}));
  // Must be fatal, because active() on the next line dereferences this pointer.
  ASSERT_NE(docs().Active(), nullptr);
  EXPECT_EQ(active().title(), "mine.jpg");
}

TEST_F(CommandTest, EachChangeIsOneNamedHistoryState) {
  Document& doc = AddDocument(SolidState(10, 10, ColorMode::RGB, 8, {0.5, 0.5, 0.5}));
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kLyr)}}));
  MustPlay(C("Dplc"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}}));
  // The target is the duplicate just made. Renaming and changing the blend mode are the same event
  // with different entries, yet each must get its own history name.
  MustPlay(C("setd"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))},
                            {C("T   "), Value::Object(kLyr, Args({{C("Nm  "), Value::String("Top")}}))}}));
  MustPlay(C("setd"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))},
                            {C("T   "), Value::Object(kLyr, Args({{C("Md  "), Value::Enumerated(C("BlnM"), StringIDToTypeID("linearLight"))}}))}}));
  EXPECT_EQ(doc.state().target_layer().blend, BlendMode::LinearLight);
  // Columns 2 to 7 and rows 2 to 5, since right and bottom are exclusive: 8 - 2 = 6 wide and 6 - 2
  // = 4 high, the size after the crop.
  Descriptor rect = Args({{C("Top "), Px(2)}, {C("Left"), Px(2)}, {C("Btom"), Px(6)}, {C("Rght"), Px(8)}});
  MustPlay(C("setd"), Args({{C("null"), Ref().Property(kChnl, C("fsel"))}, {C("T   "), Value::Object(C("Rctn"), rect)}}));
  MustPlay(C("Crop"));  // to the selection
  EXPECT_EQ(doc.state().width, 6);
  EXPECT_EQ(doc.state().height, 4);
  MustPlay(C("move"), Args({{C("T   "), Value::Object(C("Ofst"), Args({{C("Hrzn"), Px(1)}, {C("Vrtc"), Px(0)}}))}}));
  // The new channel becomes the edit target, which is how the deletion below finds it by the
  // target ordinal; deleting it hands the target back to the composite.
  MustPlay(C("Mk  "), Args({{C("Nw  "), Value::Object(kChnl, Args({{C("Nm  "), Value::String("Keep")}}))}}));
  EXPECT_EQ(doc.state().target, EditTarget::Alpha);
  MustPlay(C("Dlt "), Args({{C("null"), Ref().Ordinal(kChnl, C("Trgt"))}}));
  EXPECT_EQ(doc.state().target, EditTarget::Composite);
  MustPlay(C("MrgV"));
  MustPlay(C("FltI"));
  std::vector<std::string> names;
  for (const auto& h : doc.history()) names.push_back(h.name);
  // Twelve names: the opening state and one for each of the eleven plays above. A command that
  // recorded twice, or not at all, would shift the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Open", "New Layer", "Duplicate Layer", "Rename Layer", "Layer Properties",
                                             "Rectangular Marquee", "Crop", "Move", "New Channel", "Delete Channel",
                                             "Merge Visible", "Flatten Image"}));
  // Selecting is not a change; neither are snapshots or the clipboard.
  const size_t states = doc.history().size();
  MustPlay(C("slct"), Args({{C("null"), Ref().Index(kLyr, 0)}}));
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(C("SnpS"))}, {C("Nm  "), Value::String("Here")}}));
  MustPlay(C("CpyM"));
  EXPECT_EQ(doc.history().size(), states);
  // Stepping back through the history and to a snapshot.
  MustPlay(C("slct"), Args({{C("null"), Ref().Ordinal(C("HstS"), C("Prvs"))}}));
  // Twelve states put the current one at index 11, so one step back is 12 - 2 = 10, the state
  // after merging.
  EXPECT_EQ(doc.currentHistory(), static_cast<int>(states) - 2);
  MustPlay(C("slct"), Args({{C("null"), Ref().Name(C("SnpS"), "Here")}}));
  // The snapshot was taken after flattening, so it holds a single layer.
  EXPECT_EQ(doc.state().layers.size(), 1u);
}

TEST_F(CommandTest, SnapshotsOfNamedStatesAndMergedLayers) {
  Document& doc = AddDocument(SolidState(4, 4, ColorMode::RGB, 8, {0.5, 0.5, 0.5}));
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(kLyr)}}));
  // The source is a named history state, not the current one: "Open" has only the background,
  // although the document has two layers by now.
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(C("SnpS"))},
                            {C("From"), Ref().Name(C("HstS"), "Open")},
                            {C("Nm  "), Value::String("Before")}}));
  MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(C("SnpS"))},
                            {C("Usng"), Value::Enumerated(C("HstS"), C("MrgL"))}}));
  ASSERT_EQ(doc.snapshots().size(), 2u);
  EXPECT_EQ(doc.snapshots()[0].state.layers.size(), 1u);
  // No name was given, so one is made up. Its number is 1 although this is the second snapshot, as
  // the first had a name of its own.
  EXPECT_EQ(doc.snapshots()[1].name, "Snapshot 1");
  EXPECT_EQ(doc.snapshots()[1].state.layers.size(), 1u);  // merged
  // The merge was for the snapshot alone; the document keeps both layers.
  EXPECT_EQ(doc.state().layers.size(), 2u);
}

TEST_F(CommandTest, ColourSettingsRelaxAndComeBackByName) {
  AddDocument(SolidState(2, 2, ColorMode::RGB, 8, {0, 0, 0}));
  const TypeID key = StringIDToTypeID("colorSettings");
  // Sends just the three prompts and no preset name, after which the settings no longer match a
  // preset and are called "Custom".
  auto setPrompts = [&](bool a, bool b, bool c) {
    Descriptor o;
    o.Put(StringIDToTypeID("askMismatchOpening"), Value::Boolean(a));
    o.Put(StringIDToTypeID("askMismatchPasting"), Value::Boolean(b));
    o.Put(StringIDToTypeID("askMissing"), Value::Boolean(c));
    MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Prpr"), key).Ordinal(C("capp"), C("Trgt"))},
                              {C("T   "), Value::Object(key, o)}}));
  };
  // Remembered before anything changes, so that the test can go back to the starting preset
  // without knowing its name.
  const std::string preset = host_->settings().colorSettingsName;
  setPrompts(false, false, false);
  EXPECT_EQ(host_->settings().colorSettingsName, "Custom");
  EXPECT_FALSE(host_->settings().askWhenOpeningMismatch);
  Descriptor byName;
  // The name is the only entry, so the prompts checked below can only have come back on through
  // the preset.
  byName.Put(C("Nm  "), Value::String(preset));
  MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Prpr"), key).Ordinal(C("capp"), C("Trgt"))},
                            {C("T   "), Value::Object(key, byName)}}));
  EXPECT_EQ(host_->settings().colorSettingsName, preset);
  EXPECT_TRUE(host_->settings().askWhenOpeningMismatch);
  EXPECT_TRUE(host_->settings().askWhenOpeningMissingProfile);
  // The host answers what was set.
  Descriptor got = Get(Ref().Property(C("Prpr"), key).Ordinal(C("capp"), C("Trgt")).r);
  TypeID cls = 0;
  const Descriptor* cs = got.GetObject(key, &cls);
  ASSERT_NE(cs, nullptr);
  std::string name;
  EXPECT_TRUE(cs->GetString(C("Nm  "), name));
  EXPECT_EQ(name, preset);

  // A different group of application settings, set through the same event and the same form of
  // reference.
  const TypeID prefs = StringIDToTypeID("interfacePrefs");
  Descriptor tabs;
  tabs.Put(StringIDToTypeID("openNewDocsAsTabs"), Value::Boolean(false));
  MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Prpr"), prefs).Ordinal(C("capp"), C("Trgt"))},
                            {C("T   "), Value::Object(prefs, tabs)}}));
  EXPECT_FALSE(host_->settings().openNewDocsAsTabs);
  // Foreground and background colours.
  MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Clr "), C("FrgC"))},
                            {C("T   "), Value::Object(C("RGBC"), Args({{C("Rd  "), Value::Float(255)}, {C("Grn "), Value::Float(255)}, {C("Bl  "), Value::Float(255)}}))}}));
  EXPECT_EQ(docs().foreground().g, 255);
}

TEST_F(CommandTest, LayerMasksFromTheSelectionAndOnTheBackground) {
  DocState s = SolidState(4, 2, ColorMode::Grayscale, 8, {1.0});
  Document& doc = AddDocument(std::move(s));
  // Covers the left two of the four columns over the full height, so the mask has a selected and
  // an unselected half.
  Descriptor rect = Args({{C("Top "), Px(0)}, {C("Left"), Px(0)}, {C("Btom"), Px(2)}, {C("Rght"), Px(2)}});
  MustPlay(C("setd"), Args({{C("null"), Ref().Property(kChnl, C("fsel"))}, {C("T   "), Value::Object(C("Rctn"), rect)}}));
  // The new channel is placed as a mask and filled from the selection, here hiding what is
  // selected: columns 0 and 1 become 0, columns 2 and 3 become 255.
  MustPlay(C("Mk  "), Args({{C("Nw  "), Value::Class(kChnl)},
                            {C("At  "), Ref().Enum(kChnl, kChnl, C("Msk "))},
                            {C("Usng"), Value::Enumerated(C("UsrM"), C("HdSl"))}}));
  // Taken after the play, since the command changes the layer and may replace the state that holds
  // it.
  const Layer& l = doc.state().layers[0];
  EXPECT_FALSE(l.background);  // the background became a layer to carry the mask
  EXPECT_EQ(l.name, "Layer 0");
  ASSERT_TRUE(l.mask);
  EXPECT_EQ(l.mask->at(0, 0, 0), 0u);    // selected: hidden
  EXPECT_EQ(l.mask->at(3, 1, 0), 255u);  // unselected: shown
  // A second mask is refused.
  EXPECT_NE(Play(C("Mk  "), Args({{C("Nw  "), Value::Class(kChnl)}, {C("At  "), Ref().Enum(kChnl, kChnl, C("Msk "))}})), 0);
  // The code alone would not tell this refusal from another failure, so the reason in the message
  // is checked too.
  EXPECT_NE(message_.find("mask already"), std::string::npos) << message_;
}

}  // namespace
}  // namespace tessela::hostapp::testing
