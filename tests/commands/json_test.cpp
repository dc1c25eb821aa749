// The JSON form of descriptors: every value type reads as documented, writes back
// to an equal descriptor, and malformed text is refused with where and why.
#include "command_fixture.h"
#include "tessela/hostapp/descriptor_json.h"

namespace tessela::hostapp::testing {
namespace {

TEST(DescriptorJson, EveryValueFormReadsAsDocumented) {
  const std::string text = R"({
    "Cnt ": 3,
    "Scl ": 2.5,
    "Flt ": {"float": 2},
    "Rds ": {"unit": "#Pxl", "value": 512},
    "Nm  ": "Tessela \"Preview\" \u00e9",
    "MkVs": false,
    "Svng": {"enum": "YsN ", "value": "N   "},
    "T   ": {"class": "Grys"},
    "As  ": {"class": "Pht3", "object": {}},
    "Clr ": {"class": "RGBC", "object": {"Rd  ": 255.0, "Grn ": 0.0, "Bl  ": {"integer": 7}}},
    "Mtrx": {"list": [0, -5, 20]},
    "null": {"reference": [{"class": "Prpr", "property": "HsSt"}, {"class": "Dcmn", "enum": "Ordn", "value": "Trgt"}]},
    "In  ": {"path": "/tmp/x.psd"},
    "Data": {"data": "00ff10"},
    "below": true,
    "sid:EXIF": "x"
  })";
  Descriptor d = DescriptorFromJson(text, "test.json");
  int32_t i = 0;
  EXPECT_TRUE(d.GetInteger(C("Cnt "), i));
  EXPECT_EQ(i, 3);
  double f = 0;
  EXPECT_TRUE(d.GetFloat(C("Scl "), f));
  EXPECT_DOUBLE_EQ(f, 2.5);
  EXPECT_TRUE(d.GetFloat(C("Flt "), f));
  TypeID unit = 0;
  EXPECT_TRUE(d.GetUnitFloat(C("Rds "), unit, f));
  EXPECT_EQ(unit, C("#Pxl"));
  std::string s;
  EXPECT_TRUE(d.GetString(C("Nm  "), s));
  EXPECT_EQ(s, "Tessela \"Preview\" \xC3\xA9");
  TypeID type = 0, value = 0;
  EXPECT_TRUE(d.GetEnumerated(C("Svng"), type, value));
  EXPECT_EQ(type, C("YsN "));
  EXPECT_EQ(value, C("N   "));
  EXPECT_EQ(d.Find(C("T   "))->type, typeType);
  EXPECT_EQ(d.Find(C("T   "))->classID, C("Grys"));
  TypeID cls = 0;
  const Descriptor* color = d.GetObject(C("Clr "), &cls);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(cls, C("RGBC"));
  EXPECT_TRUE(color->GetInteger(C("Bl  "), i));
  EXPECT_EQ(i, 7);
  ASSERT_NE(d.GetList(C("Mtrx")), nullptr);
  EXPECT_EQ(d.GetList(C("Mtrx"))->Count(), 3u);
  const Reference* ref = d.GetReference(C("null"));
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(ref->Elements().size(), 2u);
  EXPECT_EQ(ref->Elements()[0].form, formProperty);
  EXPECT_EQ(ref->Elements()[0].property, C("HsSt"));
  EXPECT_EQ(ref->Elements()[1].enumValue, C("Trgt"));
  EXPECT_EQ(d.Find(C("In  "))->type, typeAlias);
  EXPECT_EQ(d.Find(C("Data"))->data, (std::vector<uint8_t>{0, 255, 16}));
  bool below = false;
  EXPECT_TRUE(d.GetBoolean(StringIDToTypeID("below"), below));
  EXPECT_TRUE(below);
  EXPECT_TRUE(d.Has(StringIDToTypeID("EXIF")));
  EXPECT_FALSE(d.Has(C("EXIF")));

  // Written and read again: the same descriptor.
  for (int indent : {0, 2}) {
    std::string json = DescriptorToJson(d, indent);
    EXPECT_EQ(DescriptorFromJson(json, "written"), d) << json;
  }
}

TEST(DescriptorJson, MalformedTextSaysWhereAndWhy) {
  struct Bad {
    const char* text;
    const char* says;
  };
  const Bad cases[] = {
      {"", "1:1"},
      {"[1, 2]", "JSON object"},
      {"{\"Rds \": }", "unexpected character"},
      {"{\"Rds \": 1,}", "expected a key"},
      {"{\"Rds \": 1 \"Nm  \": 2}", "expected '}'"},
      {"{\"Rds \": {\"unit\": \"#Pxl\", \"vaule\": 2}}", "vaule"},
      {"{\"Rds \": 1, \"Rds \": 2}", "twice"},
      {"{\"Rds \": null}", "null"},
      {"{\"Rds \": [1]}", "list"},
      {"{\"Rds \": 99999999999}", "32-bit"},
      {"{\"Nm  \": \"open}", "double quote"},
      {"{\"null\": {\"reference\": [{\"index\": 1}]}}", "class"},
      {"{\"null\": {\"reference\": [{\"class\": \"Lyr \", \"index\": 1, \"name\": \"x\"}]}}", "one form"},
      {"{\"Data\": {\"data\": \"0g\"}}", "hexadecimal"},
      {"{\"x\": 1} trailing", "after the end"},
  };
  for (const Bad& c : cases) {
    try {
      DescriptorFromJson(c.text, "bad.json");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const HostFailure& e) {
      EXPECT_EQ(e.code(), kBadParameter);
      EXPECT_NE(std::string(e.what()).find("bad.json:"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << " -> " << e.what();
    }
  }
  // Deep nesting is refused, not a stack overflow.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "{\"a\": {\"class\": \"X   \", \"object\": ";
  EXPECT_THROW(DescriptorFromJson(deep, "deep.json"), HostFailure);
}

TEST(DescriptorJson, IdsRoundTrip) {
  for (TypeID id : {C("Lyr "), C("null"), StringIDToTypeID("convertToProfile"), StringIDToTypeID("EXIF")})
    EXPECT_EQ(IDFromJson(IDToJson(id)), id) << IDToJson(id);
  EXPECT_EQ(IDToJson(StringIDToTypeID("EXIF")), "sid:EXIF");
  EXPECT_EQ(IDFromJson("code:Lyr "), C("Lyr "));
}

}  // namespace
}  // namespace tessela::hostapp::testing
