// The JSON form of descriptors: every value type reads as documented, writes back
// to an equal descriptor, and malformed text is refused with where and why.
#include "command_fixture.h"
#include "tessela/hostapp/descriptor_json.h"

namespace tessela::hostapp::testing {
namespace {

// One member of every value form.
constexpr const char* kEveryForm = R"({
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

TEST(DescriptorJson, EveryValueFormReadsAsDocumented) {
  Descriptor d = DescriptorFromJson(kEveryForm, "test.json");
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

// The message text is refused with, or "" when it is read.
std::string Refusal(const std::string& text) {
  try {
    DescriptorFromJson(text, "bad.json");
  } catch (const HostFailure& e) {
    EXPECT_EQ(e.code(), kBadParameter);
    return e.what();
  }
  return "";
}

// "bad.json:LINE:COLUMN: " for a byte offset of the text.
std::string Where(const std::string& text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  return "bad.json:" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

TEST(DescriptorJson, ErrorsPointAtTheFault) {
  struct Bad {
    const char* text;  // '@' marks where the error is to be reported; it is removed before reading
    const char* says;
  };
  const Bad cases[] = {
      // Cut short.
      {"{\"Rds \": {\"unit\": \"#Pxl\", \"value\": 2}@", "expected '}'"},
      {"{\n  \"Nm  \": \"open@", "unfinished text (a double quote is missing)"},
      {"{\n  \"Nm  \": @", "unexpected end of the text"},
      {"{\n  \"Nm  \"@", "expected ':'"},
      {"{\"l\": {\"list\": [1, 2@", "expected ']'"},
      // Escapes and characters inside texts.
      {"{\"Nm  \": \"a@\\q\"}", "unknown escape \\q"},
      {"{\"Nm  \": \"x\\u12@G4\"}", "bad \\u escape"},
      {"{\n\n  \"Nm  \": \"\\u12@\"}", "bad \\u escape"},
      {"{\"Nm  \": \"a@\tb\"}", "a control character inside a text"},
      {"{\"Nm  \": \"a@\xff\"}", "UTF-8"},
      {"{\"Nm  \": \"\\ud800@x\"}", "not a valid text: surrogate"},
      {"{\"N@\\q\": 1}", "unknown escape \\q"},
      // A zero ends a text wherever descriptors travel, so none may hold one (a fuzz
      // run found "\u0000" read here and lost in the flattened form).
      {"{\"Nm  \": @\"\\u00009\"}", "cannot hold the character \\u0000"},
      {"{\"T   \": {\"class\": \"L\", \"object\": {\"Nm  \": @\"a\\u0000\"}}}", "cannot hold the character \\u0000"},
      {"{@\"N\\u0000m\": 1}", "cannot hold the character \\u0000"},
      // Raw data.
      {"{\"Data\": {\"data\": @\"00ff0g\"}}", "hexadecimal digits; character 6 is not one"},
      {"{\"Data\": {\"data\": @\"abc\"}}", "pairs of hexadecimal digits"},
      {"{\"Data\": {\"data\": @12}}", "\"data\" must be a text"},
      // Numbers and words.
      {"{\"a\": @1.}", "\"1.\" is not a number"},
      {"{\"a\": @01}", "\"01\" is not a number"},
      {"{\"a\": @-}", "\"-\" is not a number"},
      {"{\"a\": @1e400}", "\"1e400\" is not a number"},
      {"{\"a\": @2147483648}", "32-bit"},
      {"{\"a\": @tru}", "unexpected character 't'"},
      {"{\"a\": 1, \"b\": @null}", "null is not a value"},
      // Structure.
      {"{@Rds: 1}", "expected a key in double quotes"},
      {"{\"a\": 1,\n @}", "expected a key in double quotes"},
      {"{\"a\": 1 @// note\n}", "expected '}'"},
      {"{}\n  @x", "unexpected text after the end"},
      {"@[{}]", "must be a JSON object"},
      {"{\"l\": {\"list\": [1, @[2]]}}", "a list is written"},
      {"{\"null\": {\"reference\": [@\"Lyr \"]}}", "a reference element must be a JSON object"},
      // Forms.
      {"{\"a\": {\"unit\": \"#Pxl\", @\"unit\": \"#Prc\", \"value\": 1}}", "the key \"unit\" appears twice"},
      {"{\"a\": {\"unit\": \"#Pxl\", @\"vaule\": 1}}", "\"vaule\" does not belong here"},
      {"{\"a\": {\"integer\": @\"3\"}}", "\"integer\" must be a whole number"},
      {"{\"a\": {\"integer\": 1, \"global\": @{}}}", "\"global\" does not belong here"},
      {"{\"a\": @{\"object\": {}}}", "not a value form"},
      {"{\"a\": {\"class\": \"X   \", \"object\": @[]}}", "must be a JSON object"},
      {"{\"r\": {\"reference\": @[]}}", "\"reference\" must be a JSON array of elements"},
      {"{\"r\": {\"reference\": [{\"class\": \"Lyr \", @\"vaule\": 1}]}}", "\"vaule\" does not belong here"},
      {"{\"r\": {\"reference\": [{\"class\": \"Lyr \", \"index\": @-1}]}}", "\"index\" must be a whole number from 0"},
      // Keys.
      {"{\"Rds \": 1,\n  @\"Rds \": 2}", "the key \"Rds \" appears twice"},
      {"{\"Rds \": 1,\n  @\"code:Rds \": 2}", "the key \"code:Rds \" names the same ID as the key \"Rds \""},
      {"{@\"\": 1}", "an empty name"},
      {"{@\"sid:\": 1}", "an empty name"},
      {"{\"c\": {\"unit\": @\"sid:\", \"value\": 1}}", "an empty name"},
  };
  for (const Bad& c : cases) {
    std::string text = c.text;
    const size_t at = text.find('@');
    ASSERT_NE(at, std::string::npos) << c.text;
    text.erase(at, 1);
    const std::string error = Refusal(text);
    EXPECT_EQ(error.rfind(Where(text, at), 0), 0u) << text << "\n -> " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << text << "\n -> " << error;
  }
}

// The place an error names is a line and column inside the text, or just after its end.
void ExpectPlaceInside(const std::string& text, const std::string& error) {
  int line = 0, column = 0;
  ASSERT_EQ(std::sscanf(error.c_str(), "bad.json:%d:%d: ", &line, &column), 2) << error;
  size_t lineStart = 0;
  for (int l = 1; l < line && lineStart != std::string::npos; ++l) {
    lineStart = text.find('\n', lineStart);
    if (lineStart != std::string::npos) ++lineStart;
  }
  ASSERT_NE(lineStart, std::string::npos) << text << "\n -> " << error;
  const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
  EXPECT_GE(column, 1) << error;
  EXPECT_LE(lineStart + column - 1, lineEnd) << text << "\n -> " << error;
}

TEST(DescriptorJson, CutOrChangedTextIsRefusedWithAPlaceInIt) {
  const std::string whole = kEveryForm;
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    const std::string error = Refusal(cut);
    ASSERT_FALSE(error.empty()) << "accepted: " << cut;
    ExpectPlaceInside(cut, error);
  }
  // One character changed anywhere: read or refused, never a place outside the text.
  for (size_t i = 0; i < whole.size(); ++i)
    for (char c : std::string("\"\\{}[],:0-.ex \n\x80")) {
      std::string changed = whole;
      changed[i] = c;
      const std::string error = Refusal(changed);
      if (!error.empty()) ExpectPlaceInside(changed, error);
    }
}

TEST(DescriptorJson, NestingStopsAtSixtyFourLevels) {
  // Each class object adds two levels: the form and its descriptor.
  auto nested = [](int objects, const std::string& innermost) {
    std::string text = "{";
    for (int i = 0; i < objects; ++i) text += "\"a\": {\"class\": \"X   \", \"object\": {";
    text += innermost;
    for (int i = 0; i < objects; ++i) text += "}}";
    return text + "}";
  };
  EXPECT_EQ(Refusal(nested(31, "\"b\": 1")), "");
  EXPECT_EQ(Refusal(nested(32, "")), "");
  const std::string deep = nested(32, "\"b\": 1");
  EXPECT_EQ(Refusal(deep), Where(deep, deep.rfind('1')) + "nested too deeply");
  const std::string deeper = nested(5000, "");
  EXPECT_NE(Refusal(deeper).find("nested too deeply"), std::string::npos);
}

TEST(DescriptorJson, LargeRawDataReadsWhole) {
  std::vector<uint8_t> bytes(1u << 20);
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned byte = (i * 131 + (i >> 9)) & 0xFF;
    const char* digits = i % 2 ? "0123456789ABCDEF" : "0123456789abcdef";  // both cases are read
    bytes[i] = static_cast<uint8_t>(byte);
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const Descriptor d = DescriptorFromJson("{\"Data\": {\"data\": \"" + hex + "\"}}", "big.json");
  ASSERT_TRUE(d.Has(C("Data")));
  EXPECT_TRUE(d.Find(C("Data"))->data == bytes);
  EXPECT_EQ(DescriptorFromJson(DescriptorToJson(d, 0), "written"), d);

  // A bad digit at the very end is found and counted from the start of the text.
  hex.back() = 'x';
  EXPECT_NE(Refusal("{\"Data\": {\"data\": \"" + hex + "\"}}").find("character " + std::to_string(hex.size()) + " is not one"),
            std::string::npos);
}

TEST(DescriptorJson, ManyKeysReadAndARepeatAmongThemIsPlaced) {
  constexpr int kKeys = 60000;
  std::string text = "{\n";
  for (int i = 0; i < kKeys; ++i) text += "  \"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
  const Descriptor d = DescriptorFromJson(text + "  \"last\": true\n}", "many.json");
  ASSERT_EQ(d.Count(), size_t{kKeys} + 1);
  EXPECT_EQ(d.Items()[41234].first, StringIDToTypeID("k41234"));
  int32_t v = 0;
  EXPECT_TRUE(d.GetInteger(StringIDToTypeID("k59999"), v));
  EXPECT_EQ(v, 59999);

  // The same keys with one of them again on the line after them: line 1 holds the
  // brace, key i is on line i + 2.
  const std::string repeated = text + "  \"k41234\": 1\n}";
  EXPECT_EQ(Refusal(repeated), "bad.json:" + std::to_string(kKeys + 2) + ":3: the key \"k41234\" appears twice");
}

TEST(DescriptorJson, IdsRoundTrip) {
  // String IDs whose names begin like the reader's prefixed forms (a fuzz run found
  // "sid:linear;..." written bare and read back as "linear;...").
  for (TypeID id : {C("Lyr "), C("null"), StringIDToTypeID("convertToProfile"), StringIDToTypeID("EXIF"),
                    StringIDToTypeID("sid:linear"), StringIDToTypeID("code:Lyr "), StringIDToTypeID("num:7"),
                    StringIDToTypeID("sid:")})
    EXPECT_EQ(IDFromJson(IDToJson(id)), id) << IDToJson(id);
  EXPECT_EQ(IDToJson(StringIDToTypeID("EXIF")), "sid:EXIF");
  EXPECT_EQ(IDFromJson("code:Lyr "), C("Lyr "));
}

}  // namespace
}  // namespace tessela::hostapp::testing
