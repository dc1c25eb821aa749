// String IDs and four-character codes, both ways, and the terminology names.
#include "suite_fixture.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp::testing {
namespace {

// Pins down how texts and numeric type IDs map to each other. Texts in the host's vocabulary
// convert to fixed four-character codes, and other texts get run-time IDs from a separate number
// range, so the two kinds cannot collide. The tests check the plain functions first, then the
// vocabulary table behind the term names, and last the control suites, which add error codes and
// buffer limits to the same conversions.
TEST(StringIDs, TheHostsVocabularyConvertsToItsCodesAndBack) {
  const std::pair<const char*, const char*> pairs[] = {
      {"make", "Mk  "},         {"set", "setd"},          {"select", "slct"},
      {"duplicate", "Dplc"},    {"gaussianBlur", "GsnB"}, {"unsharpMask", "UnsM"},
      {"highPass", "HghP"},     {"document", "Dcmn"},     {"layer", "Lyr "},
      {"name", "Nm  "},         {"pixelsUnit", "#Pxl"},   {"to", "T   "},
      {"null", "null"},         {"targetEnum", "Trgt"},   {"ordinal", "Ordn"},
      {"rulerPixels", "RrPx"},  {"application", "capp"},  {"hostVersion", "HstV"},
      {"versionMajor", "VrsM"}, {"message", "Msge"},      {"copyMerged", "CpyM"},
  };
  for (const auto& [id, code] : pairs) {
    // Codes are four characters, padded with spaces where the name is shorter, as in "Mk  ", and
    // the padding is part of the number.
    const TypeID expected = TS_FOURCC(code[0], code[1], code[2], code[3]);
    EXPECT_EQ(StringIDToTypeID(id), expected) << id;
    std::string back;
    EXPECT_TRUE(TypeIDToStringID(expected, back)) << code;
    EXPECT_EQ(back, id) << code;
    EXPECT_FALSE(IsRunTimeID(expected));
  }
}

TEST(StringIDs, OtherTextsGetStableRunTimeIDsBelowTheCodes) {
  const char* texts[] = {"Corvane Corvane Varnex", "TSSProcessor", "788F5A74-B008-4992-839A-4818417D2B2D",
                         "Dcmn", "Tessela Core 2", "askMissing"};
  for (const char* text : texts) {
    TypeID id = StringIDToTypeID(text);
    // 0x20202020 is four spaces, the lowest value a code of printable characters can have, so IDs
    // below it never equal such a code.
    EXPECT_LT(id, 0x20202020u) << text;
    EXPECT_GT(id, 2u) << text;
    EXPECT_TRUE(IsRunTimeID(id)) << text;
    // Asking again must return the same ID and not hand out a new one.
    EXPECT_EQ(StringIDToTypeID(text), id) << text;
    std::string back;
    EXPECT_TRUE(TypeIDToStringID(id, back));
    EXPECT_EQ(back, text);
  }
  // A text of four characters is not a code.
  EXPECT_NE(StringIDToTypeID("Dcmn"), TS_FOURCC('D', 'c', 'm', 'n'));
  EXPECT_NE(StringIDToTypeID("a"), StringIDToTypeID("b"));
}

TEST(StringIDs, IDsWithoutAStringIDSaySo) {
  std::string s;
  EXPECT_FALSE(TypeIDToStringID(TS_FOURCC('Z', 'z', 'z', 'z'), s));
  // The value lies in the run-time range, but being in range is not enough: some text must have
  // been given that ID.
  EXPECT_FALSE(TypeIDToStringID(0x1FFFFFFF, s));  // a run-time ID never handed out
  EXPECT_FALSE(TypeIDToStringID(typeChar, s));    // types have no string ID
  EXPECT_FALSE(TypeIDToStringID(1, s));
}

TEST(Vocabulary, TermNamesByKind) {
  using vocabulary::FourCC;
  using vocabulary::TermNameOf;
  // The same code can have a different name for each kind, so lookups need both. A code known only
  // under another kind gives an empty name: "Nm  " is a key but not a class.
  const struct {
    const char* code;
    const char* kind;
    const char* name;
  } cases[] = {
      {"Dcmn", "class", "classDocument"}, {"Dcmn", "key", "keyDocument"},
      {"Nm  ", "key", "keyName"},         {"TEXT", "type", "typeChar"},
      {"Trgt", "enum", "enumTarget"},     {"#Pxl", "unit", "unitPixels"},
      {"Enmr", "form", "formEnumerated"}, {"UntF", "type", "typeUnitDouble"},
      {"Dplc", "event", "eventDuplicate"}, {"Zzzz", "key", ""},
      {"Nm  ", "class", ""},
  };
  // FourCC takes an array of five characters, while the table holds plain pointers, hence the
  // cast. It relies on each code being exactly four characters and a terminator.
  for (const auto& c : cases)
    EXPECT_EQ(TermNameOf(FourCC(*reinterpret_cast<const char(*)[5]>(c.code)), c.kind), c.name)
        << c.code << " " << c.kind;
  // Terms of this kind are small plain numbers, not four-character codes.
  EXPECT_EQ(TermNameOf(0, "plugInDialog"), "plugInDialogDontDisplay");
  EXPECT_EQ(TermNameOf(2, "plugInDialog"), "plugInDialogSilent");
}

TEST(Vocabulary, EveryStringIDNamesItsOwnCode) {
  for (const vocabulary::Term& t : vocabulary::Table()) {
    // Terms without a string ID have nothing to convert.
    if (t.stringID.empty()) continue;
    EXPECT_EQ(StringIDToTypeID(t.stringID), t.code) << t.stringID;
    std::string back;
    ASSERT_TRUE(TypeIDToStringID(t.code, back)) << t.stringID;
    // Compares codes, not texts, so the test also holds where two string IDs share one code and
    // the way back yields the other one.
    EXPECT_EQ(StringIDToTypeID(back), t.code) << t.stringID;
  }
}

class StringIDSuiteTest : public SuiteTest {};

TEST_F(StringIDSuiteTest, BothControlSuitesConvert) {
  // Both suites offer the conversion with the same signature, so one loop holds them to the same
  // answers.
  for (auto convert : {control_->StringIDToTypeID, basicControl_->StringIDToTypeID}) {
    TypeID id = 0;
    EXPECT_EQ(convert("gaussianBlur", &id), 0);
    EXPECT_EQ(id, C("GsnB"));
    EXPECT_EQ(convert("CV-Processor", &id), 0);
    EXPECT_TRUE(IsRunTimeID(id));
    EXPECT_EQ(convert(nullptr, &id), kBadParameter);
    EXPECT_EQ(convert("x", nullptr), kBadParameter);
    EXPECT_EQ(convert("", &id), kBadParameter);
  }
  for (auto back : {control_->TypeIDToStringID, basicControl_->TypeIDToStringID}) {
    // "duplicate" has 9 characters; a buffer of 8 takes 7 of them and the terminator, and the cut
    // is not reported as an error.
    char text[8];
    EXPECT_EQ(back(C("Dplc"), text, sizeof text), 0);
    EXPECT_STREQ(text, "duplica");  // cut to the buffer, terminated
    EXPECT_EQ(back(C("Zzzz"), text, sizeof text), kNoSuchKey);
    EXPECT_EQ(back(C("Dplc"), nullptr, 8), kBadParameter);
  }
}

}  // namespace
}  // namespace tessela::hostapp::testing
