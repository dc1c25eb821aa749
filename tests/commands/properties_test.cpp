// Get on documents, layers and channels, as the environment queries ask it.
#include <cstdio>
#include <sstream>

#include "../imageio/exif_block.h"
#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Asks a sample document for its values through references and compares them with what Sample put
// in. Get returns a descriptor and leaves its status in lastGet_, so a failed query shows there
// and not in an exception. Some references name one property and others a whole object, found by
// index, ordinal or identifier. The EXIF test also runs the text through a copy of the reading
// rule, which depends on ascending tag order.
const TypeID kDcmn = C("Dcmn"), kLyr = C("Lyr "), kChnl = C("Chnl"), kPrpr = C("Prpr");

// The camera-data rule as the plug-ins apply it to the "EXIF" text.
bool HasCameraData(const std::string& text) {
  // Splits the text at carriage returns and reads the number behind the literal 1, so "EXIF tag
  // 133434" gives 33434. Pieces of another form are skipped.
  std::stringstream pieces(text);
  std::string piece;
  while (std::getline(pieces, piece, '\r')) {
    int n = 0;
    if (std::sscanf(piece.c_str(), "EXIF tag 1%d", &n) != 1) continue;
    if (n == 33434 || n == 34867) return true;
    // Gives up at the first larger tag, which is right only while pieces ascend: a 33434 placed
    // after 36867 would be missed.
    if (n > 34867) return false;
  }
  return false;
}

class PropertiesTest : public CommandTest {
 protected:
  // The identifiers 5 and 9 differ from the positions of the layer and the alpha channel, so a
  // lookup that confuses identifier with index fails. Size, resolution and opacity also differ
  // from one another, so swapped values show.
  Document& Sample() {
    DocState s = SolidState(300, 200, ColorMode::RGB, 16, {0.1, 0.2, 0.3}, 150);
    Layer l = MakeLayer(s, 5, "Texture", false);
    l.opacity = 75;
    l.blend = BlendMode::SoftLight;
    s.layers.push_back(std::move(l));
    AlphaChannel a;
    a.id = 9;
    a.name = "Sky";
    Raster r(300, 200, 1, 16);
    r.Fill(0);
    a.pixels = MakeShared(std::move(r));
    s.alphas.push_back(a);
    s.targetLayer = 1;
    s.profile.name = "sRGB IEC61966-2.1";
    s.profile.bytes = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    Document& doc = AddDocument(std::move(s), "sample.tif");
    // Format and EXIF belong to the Document, not to its DocState, so they are set once the
    // document exists.
    doc.setFormat(FileFormat::TIFF);
    doc.setExif(std::make_shared<const Bytes>(CameraExif()));
    return doc;
  }
  // Queries one property of the target document. The answer holds the value under the same key,
  // which is why callers pass the key twice.
  Descriptor DocProperty(TypeID key) { return Get(Ref().Property(kPrpr, key).Ordinal(kDcmn, C("Trgt")).r); }
};

TEST_F(PropertiesTest, DocumentPropertiesOneByOne) {
  Document& doc = Sample();
  int32_t i = 0;
  EXPECT_TRUE(DocProperty(C("DocI")).GetInteger(C("DocI"), i));
  EXPECT_EQ(static_cast<uint32_t>(i), doc.id());
  EXPECT_TRUE(DocProperty(C("Dpth")).GetInteger(C("Dpth"), i));
  EXPECT_EQ(i, 16);
  TypeID unit = 0;
  double v = 0;
  EXPECT_TRUE(DocProperty(C("Wdth")).GetUnitFloat(C("Wdth"), unit, v));
  EXPECT_EQ(unit, C("#Rlt"));
  // Sizes are reported in points at 72 to the inch: 300 pixels at 150 per inch give 144, and 200
  // give 96.
  EXPECT_DOUBLE_EQ(v, 300 * 72.0 / 150);  // points
  EXPECT_TRUE(DocProperty(C("Hght")).GetUnitFloat(C("Hght"), unit, v));
  EXPECT_DOUBLE_EQ(v, 96);
  EXPECT_TRUE(DocProperty(C("Rslt")).GetUnitFloat(C("Rslt"), unit, v));
  EXPECT_DOUBLE_EQ(v, 150);
  TypeID type = 0, mode = 0;
  EXPECT_TRUE(DocProperty(C("Md  ")).GetEnumerated(C("Md  "), type, mode));
  EXPECT_EQ(mode, C("RGBC"));
  std::string text;
  EXPECT_TRUE(DocProperty(StringIDToTypeID("profile")).GetString(StringIDToTypeID("profile"), text));
  EXPECT_EQ(text, "sRGB IEC61966-2.1");
  EXPECT_TRUE(DocProperty(C("Ttl ")).GetString(C("Ttl "), text));
  EXPECT_EQ(text, "sample.tif");
  EXPECT_TRUE(DocProperty(C("Fmt ")).GetString(C("Fmt "), text));
  EXPECT_EQ(text, "TIFF");
  EXPECT_TRUE(DocProperty(C("NmbL")).GetInteger(C("NmbL"), i));
  EXPECT_EQ(i, 1);  // the background is not counted
  EXPECT_TRUE(DocProperty(C("NmbO")).GetInteger(C("NmbO"), i));
  EXPECT_EQ(i, 4);  // red, green, blue, Sky
  // Starts as true so that the check passes only if the query really writes false.
  bool dirty = true;
  EXPECT_TRUE(DocProperty(C("IsDr")).GetBoolean(C("IsDr"), dirty));
  EXPECT_FALSE(dirty);
  // A property the document does not have is an error with a message.
  Descriptor missing = DocProperty(C("Zzzz"));
  // The failed query still returns a descriptor, which carries the message text instead of a
  // value.
  EXPECT_NE(lastGet_, 0);
  std::string message;
  EXPECT_TRUE(missing.GetString(C("Msge"), message));
}

TEST_F(PropertiesTest, ExifTextFollowsTheCameraDataRule) {
  Sample();
  std::string text;
  ASSERT_TRUE(DocProperty(StringIDToTypeID("EXIF")).GetString(StringIDToTypeID("EXIF"), text));
  EXPECT_TRUE(HasCameraData(text)) << text;
  // Pieces come in tag order: 271, 272, 33434, 34855, 36867.
  std::vector<int> tags;
  std::stringstream pieces(text);
  std::string piece;
  while (std::getline(pieces, piece, '\r')) {
    int n;
    if (std::sscanf(piece.c_str(), "EXIF tag 1%d", &n) == 1) tags.push_back(n);
  }
  // Comparing the whole list fixes the order as well as the content. HasCameraData answers true at
  // the third piece, 33434.
  EXPECT_EQ(tags, (std::vector<int>{271, 272, 33434, 34855, 36867}));
  EXPECT_NE(text.find("Model: ES5"), std::string::npos);
  // Without EXIF data there is no such property.
  active().setExif(nullptr);
  // The returned descriptor is ignored; the status alone tells that the property is absent.
  DocProperty(StringIDToTypeID("EXIF"));
  EXPECT_NE(lastGet_, 0);
}

TEST_F(PropertiesTest, BackgroundQuestionAnswersOnlyWithABackground) {
  Document& doc = Sample();
  Reference bg = Ref().Property(C("BckL"), C("Bckg")).Ordinal(kDcmn, C("Trgt")).r;
  bool has = false;
  EXPECT_TRUE(Get(bg).GetBoolean(C("Bckg"), has));
  EXPECT_EQ(lastGet_, 0);
  EXPECT_TRUE(has);
  // Edits a copy of the state and commits it as a new one. The target index must drop to 0,
  // because index 1 would point past the single layer left.
  DocState next = doc.state();
  next.layers.erase(next.layers.begin());
  next.targetLayer = 0;
  doc.Commit(std::move(next), "Delete Layer");
  Get(bg);
  // Without a background the answer is an error, not false, so a caller has to look at the status
  // as well as the value.
  EXPECT_NE(lastGet_, 0);
}

TEST_F(PropertiesTest, WholeDescriptorsByIndexOrdinalAndIdentifier) {
  Document& doc = Sample();
  AddDocument(SolidState(10, 10, ColorMode::Grayscale, 8, {0.5}), "other.png");
  // Document index 2 is the sample (the other one is in front).
  Descriptor d = Get(Ref().Index(kDcmn, 2).r);
  ASSERT_EQ(lastGet_, 0);
  std::string title;
  EXPECT_TRUE(d.GetString(C("Ttl "), title));
  EXPECT_EQ(title, "sample.tif");
  EXPECT_TRUE(d.Has(C("Wdth")) && d.Has(C("NmbL")) && d.Has(C("IsDr")));
  // An identifier finds the document wherever it stands, while index 2 holds only as long as one
  // document is in front.
  d = Get(Ref().Id(kDcmn, doc.id()).r);
  EXPECT_TRUE(d.GetString(C("Ttl "), title));
  EXPECT_EQ(title, "sample.tif");

  // Layer index 1 of document 2 (the layer above the background), and by identifier.
  d = Get(Ref().Index(kLyr, 1).Index(kDcmn, 2).r);
  ASSERT_EQ(lastGet_, 0);
  std::string name;
  EXPECT_TRUE(d.GetString(C("Nm  "), name));
  EXPECT_EQ(name, "Texture");
  TypeID unit;
  double opacity = 0;
  EXPECT_TRUE(d.GetUnitFloat(C("Opct"), unit, opacity));
  EXPECT_DOUBLE_EQ(opacity, 75);
  TypeID type = 0, blend = 0;
  EXPECT_TRUE(d.GetEnumerated(C("Md  "), type, blend));
  EXPECT_EQ(blend, C("SftL"));
  d = Get(Ref().Id(kLyr, 5).Id(kDcmn, doc.id()).r);
  EXPECT_TRUE(d.GetString(C("Nm  "), name));
  EXPECT_EQ(name, "Texture");
  // With a background present, layer indexes start at 0, and 0 is the background itself.
  d = Get(Ref().Index(kLyr, 0).Index(kDcmn, 2).r);  // the background
  EXPECT_TRUE(d.GetString(C("Nm  "), name));
  EXPECT_EQ(name, "Background");
  Get(Ref().Index(kLyr, 7).Index(kDcmn, 2).r);
  EXPECT_EQ(lastGet_, kNoSuchObjectErr);

  // Channels 1..NmbO.
  d = Get(Ref().Index(kChnl, 1).Index(kDcmn, 2).r);
  EXPECT_TRUE(d.GetString(C("ChnN"), name));
  EXPECT_EQ(name, "Red");
  // Colour channels come first and alphas follow, counted from 1: three for RGB, so "Sky" is 3 + 1
  // = 4.
  d = Get(Ref().Index(kChnl, 4).Index(kDcmn, 2).r);
  EXPECT_TRUE(d.GetString(C("ChnN"), name));
  EXPECT_EQ(name, "Sky");
  d = Get(Ref().Id(kChnl, 9).Id(kDcmn, doc.id()).r);
  EXPECT_TRUE(d.GetString(C("ChnN"), name));
  EXPECT_EQ(name, "Sky");
  // One past the last channel, to show that the count reported by NmbO is the exact upper limit.
  Get(Ref().Index(kChnl, 5).Index(kDcmn, 2).r);
  EXPECT_EQ(lastGet_, kNoSuchObjectErr);
}

}  // namespace
}  // namespace tessela::hostapp::testing
