// Sizes from outside the host: image sizes that are not finite or too large are
// refused naming their key, and the largest document the host accepts is a setting
// that every way of opening or growing a document obeys before it allocates.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Plays recorded commands with extreme sizes through the fixture and checks the returned code, the
// text left in message_ and that the document stayed as it was. A table of descriptors drives the
// Image Size cases against one shared document. The DocumentLimits fixture lowers the pixel and
// byte limits, so that images of about 100 x 100 already reach them by resizing, cropping, adding
// layers, pasting or opening. The same settings are then tried through the separate tessela
// program and by ApplySetting on a bare HostSettings.
Value Bicubic() { return Value::Enumerated(C("Intp"), C("Bcbc")); }

struct SizeCase {
  const char* what;
  Descriptor args;
  TypeID key;  // the key the message names
};

Descriptor Args(std::initializer_list<std::pair<TypeID, Value>> entries) {
  Descriptor d;
  for (const auto& [key, value] : entries) d.Put(key, value);
  return d;
}

// Rows with the Intr key ask for resampling, rows without it change the resolution. In the
// proportional rows the key named is the one that was given, not the side derived from it: on a 20
// x 10 image a height of 290000 asks for a width of 580000, and the message must still name Hght.
std::vector<SizeCase> SizeCases() {
  // 1e300 is finite, so a test for infinity alone lets it pass, yet it lies far outside any
  // integer type and converting it to one is undefined in C++.
  const double huge = 1e300, inf = std::numeric_limits<double>::infinity();
  // Comparisons with a NaN are false, so a check of the form "value > limit" does not catch it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TypeID W = C("Wdth"), H = C("Hght"), R = C("Rslt"), I = C("Intr"), P = C("CnsP");
  return {
      {"width 1e300 pixels", Args({{W, Value::UnitFloat(C("#Pxl"), huge)}, {I, Bicubic()}}), W},
      {"width 1e300 points", Args({{W, Value::UnitFloat(C("#Rlt"), huge)}, {I, Bicubic()}}), W},
      {"width 1e300 percent", Args({{W, Value::UnitFloat(C("#Prc"), huge)}, {I, Bicubic()}}), W},
      {"height 1e300 pixels", Args({{H, Value::UnitFloat(C("#Pxl"), huge)}, {I, Bicubic()}}), H},
      {"height 1e300 points", Args({{H, Value::UnitFloat(C("#Rlt"), huge)}, {I, Bicubic()}}), H},
      {"height 1e300 percent", Args({{H, Value::UnitFloat(C("#Prc"), huge)}, {I, Bicubic()}}), H},
      {"width as a plain float 1e300", Args({{W, Value::Float(huge)}, {I, Bicubic()}}), W},
      {"width infinite", Args({{W, Value::UnitFloat(C("#Pxl"), inf)}, {I, Bicubic()}}), W},
      {"width not a number", Args({{W, Value::UnitFloat(C("#Pxl"), nan)}, {I, Bicubic()}}), W},
      {"width 300001 pixels", Args({{W, Value::UnitFloat(C("#Pxl"), 300001)}, {I, Bicubic()}}), W},
      {"width -5 pixels", Args({{W, Value::UnitFloat(C("#Pxl"), -5)}, {I, Bicubic()}}), W},
      // The other side in proportion goes beyond what a side may hold.
      {"proportional height from a wide width",
       Args({{W, Value::UnitFloat(C("#Prc"), 1e200)}, {P, Value::Boolean(true)}, {I, Bicubic()}}), W},
      {"proportional width from a tall height",
       Args({{H, Value::UnitFloat(C("#Pxl"), 290000)}, {P, Value::Boolean(true)}, {I, Bicubic()}}), H},
      {"resolution 1e300 resampled", Args({{R, Value::UnitFloat(C("#Rsl"), huge)}, {I, Bicubic()}}), R},
      {"resolution 1e300", Args({{R, Value::UnitFloat(C("#Rsl"), huge)}}), R},
      {"resolution infinite", Args({{R, Value::UnitFloat(C("#Rsl"), inf)}}), R},
      // Without resampling the printed size sets the resolution: 1e-300 points
      // would make it 1e302 pixels per inch, 1e300 points next to nothing.
      {"printed width 1e-300 points", Args({{W, Value::UnitFloat(C("#Rlt"), 1e-300)}}), W},
      {"printed width 1e300 points", Args({{W, Value::UnitFloat(C("#Rlt"), huge)}}), W},
      {"printed height infinite", Args({{H, Value::UnitFloat(C("#Rlt"), inf)}}), H},
  };
}

TEST_F(CommandTest, ImageSizesThatAreNotFiniteOrTooLargeAreRefusedNamingTheKey) {
  // 20 x 10: twice as wide as tall, so a proportional side can outgrow the limit.
  Document& doc = AddDocument(SolidState(20, 10, ColorMode::RGB, 8, {0.2, 0.4, 0.6}));
  const DocState before = doc.state();
  const size_t history = doc.history().size();
  for (const SizeCase& c : SizeCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Play(C("ImgS"), c.args), 0);
    EXPECT_NE(message_.find("Image Size"), std::string::npos) << message_;
    EXPECT_NE(message_.find(IDText(c.key)), std::string::npos) << message_;
    const DocState& after = doc.state();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.resolution, before.resolution);
    // The pixels are held by a shared pointer, so this compares addresses: the very same raster
    // must still be in place, not an equal copy. The copy in before keeps it alive, so its address
    // cannot be reused.
    EXPECT_EQ(after.layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(doc.history().size(), history);
  }
  // A sound request still works.
  MustPlay(C("ImgS"), Args({{C("Wdth"), Value::UnitFloat(C("#Prc"), 50)}, {C("CnsP"), Value::Boolean(true)},
                            {C("Intr"), Bicubic()}}));
  EXPECT_EQ(doc.state().width, 10);
  EXPECT_EQ(doc.state().height, 5);
}

class DocumentLimits : public CommandTest {
 protected:
  // The limits go into settings_ before the base SetUp runs, so whatever it builds from them
  // starts with the small values. 10000 pixels is exactly 100 x 100, and 64K is 65536 bytes.
  void SetUp() override {
    ApplySetting(settings_, "maxDocumentPixels=10000");
    ApplySetting(settings_, "maxDocumentBytes=64K");
    CommandTest::SetUp();
  }
};

TEST_F(DocumentLimits, ImageSizeBeyondTheLimitsIsRefusedBeforeResampling) {
  Document& doc = AddDocument(SolidState(50, 50, ColorMode::RGB, 8, {0.5, 0.5, 0.5}));
  // 101 x 101 pixels: more than 10000.
  EXPECT_EQ(Play(C("ImgS"), Args({{C("Wdth"), Value::UnitFloat(C("#Pxl"), 101)}, {C("CnsP"), Value::Boolean(true)},
                                  {C("Intr"), Bicubic()}})),
            kMemFullErr);
  EXPECT_NE(message_.find("maxDocumentPixels"), std::string::npos) << message_;
  EXPECT_EQ(doc.state().width, 50);
  // 100 x 100 fits the pixel count; at 16 bits three channels need 60000 bytes,
  // with a layer of transparency above 64 KB.
  MustPlay(C("ImgS"), Args({{C("Wdth"), Value::UnitFloat(C("#Pxl"), 100)}, {C("CnsP"), Value::Boolean(true)},
                            {C("Intr"), Bicubic()}}));
  // 100 x 100 is exactly 10000 pixels, so the limit itself is still allowed; 101 x 101 gives 10201
  // and was refused above.
  EXPECT_EQ(doc.state().width, 100);
  // At 50 x 50 the background takes 15000 bytes and a four-channel layer 20000, which fits.
  // Doubling both sides makes that 140000 bytes while the pixel count stays allowed, so the byte
  // limit is the one that must be named.
  DocState layered = SolidState(50, 50, ColorMode::RGB, 16, {0.5, 0.5, 0.5});
  layered.layers.push_back(MakeLayer(layered, 2, "Layer 1", false));
  AddDocument(std::move(layered));
  EXPECT_EQ(Play(C("ImgS"), Args({{C("Wdth"), Value::UnitFloat(C("#Pxl"), 100)}, {C("CnsP"), Value::Boolean(true)},
                                  {C("Intr"), Bicubic()}})),
            kMemFullErr);
  EXPECT_NE(message_.find("maxDocumentBytes"), std::string::npos) << message_;
  // The layered document was added last and is the active one; doc still refers to the first.
  EXPECT_EQ(active().state().width, 50);
}

TEST_F(DocumentLimits, CropNewLayersPastesAndDuplicatesStayWithinTheLimits) {
  // 100 x 100 RGB at 16 bits: 60000 bytes, just below 64 KB.
  Document& doc = AddDocument(SolidState(100, 100, ColorMode::RGB, 16, {0.5, 0.5, 0.5}));
  const TypeID kLyr = C("Lyr "), kDcmn = C("Dcmn");
  auto crop = [](double width) {
    Descriptor r;
    for (TypeID edge : {C("Top "), C("Left")}) r.Put(edge, Value::UnitFloat(C("#Pxl"), 0));
    r.Put(C("Btom"), Value::UnitFloat(C("#Pxl"), 50));
    r.Put(C("Rght"), Value::UnitFloat(C("#Pxl"), 50));
    r.Put(C("Wdth"), Value::UnitFloat(C("#Pxl"), width));
    return Args({{C("T   "), Value::Object(C("Rctn"), r)}});
  };
  EXPECT_EQ(Play(C("Crop"), crop(1e300)), kParamErr);  // was cut to a size of one pixel
  EXPECT_NE(message_.find(IDText(C("Wdth"))), std::string::npos) << message_;
  // The 50 x 50 rectangle scaled to a width of 200 becomes 200 x 200, or 40000 pixels. With the
  // height left at 50 it would be exactly 10000 and pass, so this also shows that the height
  // follows.
  EXPECT_EQ(Play(C("Crop"), crop(200)), kMemFullErr);
  EXPECT_NE(message_.find("maxDocumentPixels"), std::string::npos) << message_;
  // The pixel count does not change with a new layer, but four channels at 16 bits add 80000 bytes
  // to the 60000 in use.
  EXPECT_EQ(Play(C("Mk  "), Args({{C("null"), Ref().Class(kLyr)}})), kMemFullErr);
  EXPECT_NE(message_.find("maxDocumentBytes"), std::string::npos) << message_;
  EXPECT_EQ(Play(C("Dplc"), Args({{C("null"), Ref().Ordinal(kLyr, C("Trgt"))}})), kMemFullErr);
  MustPlay(C("CpyM"));
  EXPECT_EQ(Play(C("past")), kMemFullErr);
  EXPECT_EQ(doc.state().layers.size(), 1u);
  EXPECT_EQ(doc.state().width, 100);
  // A copy of the whole document fits as the original does.
  MustPlay(C("Dplc"), Args({{C("null"), Ref().Ordinal(kDcmn, C("Frst"))}}));
  // The limits hold for one document at a time: two of 60000 bytes together exceed 64 KB and are
  // accepted.
  EXPECT_EQ(docs().Count(), 2u);
}

TEST_F(DocumentLimits, OpeningAFileBeyondTheLimitsIsRefusedNamingTheFileAndTheSetting) {
  const std::string path = File("big.png");
  // 120 x 100 is 12000 pixels but only 36000 bytes at 8 bits, so the pixel limit alone stands in
  // the way.
  WriteImageFile(path, SolidState(120, 100, ColorMode::RGB, 8, {0.1, 0.2, 0.3}), nullptr, {});
  EXPECT_EQ(Play(C("Opn "), Args({{C("null"), Value::Alias(path)}})), kMemFullErr);
  EXPECT_NE(message_.find(path), std::string::npos) << message_;
  EXPECT_NE(message_.find("120 x 100 pixels"), std::string::npos) << message_;
  EXPECT_NE(message_.find("maxDocumentPixels"), std::string::npos) << message_;
  EXPECT_EQ(docs().Count(), 0u);

  // Raised through the host's settings, the same file opens.
  ApplySetting(host_->settings(), "maxDocumentPixels=12000");
  // The new limit equals the image's 12000 pixels, and it counts for a host that is already
  // running: the setting is read when the command plays.
  MustPlay(C("Opn "), Args({{C("null"), Value::Alias(path)}}));
  EXPECT_EQ(active().state().width, 120);
}

TEST_F(CommandTest, TheProgramTakesTheLimitsLikeItsOtherSettings) {
  const std::string input = File("in.png"), config = File("host.conf"), err = File("err.txt");
  WriteImageFile(input, SolidState(64, 48, ColorMode::RGB, 8, {0.5, 0.5, 0.5}), nullptr, {});
  // The temporary stream is destroyed at the end of this statement, which writes and closes the
  // file before the program reads it.
  std::ofstream(config) << "maxDocumentBytes = 4K\n";
  const std::string program = std::string(TESSELA_PLUGIN_DIR) + "/tessela";
  struct Case {
    std::string options;
    int status;
    const char* words;
  };
  // The image has 64 x 48 = 3072 pixels, so 3000 refuses it and 3072 just admits it. Its three
  // 8-bit channels take 9216 bytes, above the 4096 set in the configuration file.
  for (const Case& c : {Case{"--setting maxDocumentPixels=3000", 1, "maxDocumentPixels"},
                        Case{"--config '" + config + "'", 1, "maxDocumentBytes"},
                        Case{"--setting maxDocumentPixels=3072", 0, ""}}) {
    SCOPED_TRACE(c.options);
    const int status = std::system(("'" + program + "' info " + c.options + " '" + input + "' >/dev/null 2>'" + err + "'").c_str());
    // WEXITSTATUS has a meaning only for a process that exited by itself, so a program ended by a
    // signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
    if (c.status != 0) {
      EXPECT_NE(text.find(input), std::string::npos) << text;
    }
  }
}

TEST(DocumentLimitSettings, AreReadWithUnitsAndRefuseWhatIsNotACount) {
  HostSettings s;
  EXPECT_EQ(s.maxDocumentPixels, 300'000'000u);
  EXPECT_EQ(s.maxDocumentBytes, uint64_t(4) << 30);
  ApplySetting(s, "maxDocumentBytes=2G");
  EXPECT_EQ(s.maxDocumentBytes, uint64_t(2) << 30);
  ApplySetting(s, "maxDocumentBytes = 512m");
  EXPECT_EQ(s.maxDocumentBytes, uint64_t(512) << 20);
  ApplySetting(s, "maxDocumentPixels=100000000");
  EXPECT_EQ(s.maxDocumentPixels, 100'000'000u);
  // A pixel count takes plain digits, without exponent or unit letter, and zero is refused too.
  // The value of twenty nines is larger than 64 bits can hold, about 1.8e19, and must be refused
  // instead of wrapping round.
  for (const char* bad : {"maxDocumentPixels=0", "maxDocumentPixels=-5", "maxDocumentPixels=1e9",
                          "maxDocumentPixels=12M", "maxDocumentBytes=4X", "maxDocumentBytes=",
                          "maxDocumentBytes=99999999999999999999", "maxDocumentBytes=1048576T"}) {
    SCOPED_TRACE(bad);
    const std::string key = std::string(bad).substr(0, std::string(bad).find('='));
    try {
      ApplySetting(s, bad);
      ADD_FAILURE() << "accepted";
    } catch (const HostFailure& e) {
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
  bool listed = false;
  // The listing shows the value set before the refused ones, so it also proves that the failed
  // attempts left the setting untouched.
  for (const auto& [key, value] : ListSettings(s)) listed = listed || (key == "maxDocumentPixels" && value == "100000000");
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace tessela::hostapp::testing
