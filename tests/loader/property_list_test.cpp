// Property-list text and enable expressions.
#include <gtest/gtest.h>

#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp {
namespace {

// Checks the two small text readers behind the loader without opening a library. ParsePropertyList
// turns property-list text into entries and terminologies, and EvaluateEnableExpression decides
// from an EnableContext whether a plug-in is enabled. For each reader one test covers accepted
// text and its values, and another covers malformed text, which must end in a HostFailure.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

TEST(PropertyList, SectionsValuesAndEscapes) {
  // The text mixes both kinds of line end and puts a # outside quotes, where it starts a comment,
  // and inside quotes, where it belongs to the value.
  const std::string text =
      "# comment\r\n"
      "[plugin]\n"
      "kind = '8LIZ'   # automation\n"
      "name = \"A \\\"quoted\\\" name\\\\ with # inside...\"\n"
      "category = \"CV 30\"\n"
      "version = 0x00010000\n"
      "resource = 16002\n"
      "terminology = 0 'TsLa' 'null' 16000 \"Tessela Acuity Studio 2\"\n"
      "enable = \"in(PSHOP_ImageMode, RGBMode)\"\n"
      "future = 1 two 'thr3'\n"
      "[terminology 16000]\n"
      "event = \"Varnex\" \"runs\" 'Crvn' 'null' 'null' '#ImR' -1\n";
  PropertyList list = ParsePropertyList(text);
  ASSERT_EQ(list.entries.size(), 1u);
  const PluginEntryInfo& e = list.entries[0];
  EXPECT_EQ(e.kind, C("8LIZ"));
  EXPECT_EQ(e.name, "A \"quoted\" name\\ with # inside...");
  EXPECT_EQ(e.interfaceVersion, 0x10000u);
  EXPECT_EQ(e.resourceID, 16002);
  EXPECT_TRUE(e.hasTerminology);
  EXPECT_EQ(e.terminologyClass, C("TsLa"));
  EXPECT_EQ(e.terminologyEvent, C("null"));
  EXPECT_EQ(e.scope, "Tessela Acuity Studio 2");
  // The unknown key "future" is no error: its line is kept with three tokens, 1, two and 'thr3'.
  ASSERT_EQ(e.otherLines.size(), 1u);
  EXPECT_EQ(e.otherLines[0].tokens.size(), 3u);
  ASSERT_EQ(list.terminologies.count(16000), 1u);
  const auto& items = list.terminologies[16000].items;
  ASSERT_EQ(items.size(), 1u);
  // Tokens count from 0 after the equals sign, so the two strings are 0 and 1, '#ImR' is 5 and -1
  // is 6.
  EXPECT_EQ(items[0].tokens[5].code, C("#ImR"));
  EXPECT_EQ(items[0].tokens[6].number, -1);
}

TEST(PropertyList, MistakesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"[plugin]\nkind = '8LI'\n", "line 2"},
      {"[plugin]\nname = \"open\n", "line 2"},
      {"name = \"outside\"\n", "line 1"},
      {"[plugin]\nkind = '8LIZ'\n\n[wrong]\n", "line 4"},
      {"[plugin]\nkind = '8LIZ'\nname = \"x\"\nresource = 12z\n", "line 4"},
      {"[plugin]\nkind = '8LIZ'\nterminology = 0 'TsLa'\n", "line 3"},
      {"[plugin]\nkind = '8LIZ'\n", "without a name"},
      {"[plugin]\njust words\n", "line 2"},
  };
  for (const auto& [text, where] : cases) {
    try {
      ParsePropertyList(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const HostFailure& e) {
      // Only a part of the message is compared, which leaves the rest of its wording free.
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    }
  }
}

TEST(EnableExpression, ModesDepthsAndChannels) {
  const char* a =
      "in(PSHOP_ImageMode, RGBMode, RGB48Mode) || (in(PSHOP_ImageMode, GrayScaleMode, Gray16Mode) "
      "&& PSHOP_NumTrueChannels >= 3)";
  const char* b = "in(PSHOP_ImageMode, RGBMode, RGB48Mode, GrayScaleMode, Gray16Mode)";
  const TypeID rgb = C("RGBC"), gray = C("Gryc"), cmyk = C("ECMY"), lab = C("LbCl");
  struct Case {
    const char* expression;
    EnableContext context;
    bool expected;
  };
  // A context gives whether a document is open, then its mode, depth and channel count. With
  // expression a, 16-bit grayscale passes with 3 channels, while 8-bit grayscale with 1 fails on 1
  // >= 3. Without a document an expression about the image is false even when negated, but one
  // made of constants, such as 2 > 1, still holds.
  const Case cases[] = {
      {a, {true, rgb, 8, 3}, true},
      {a, {true, rgb, 16, 3}, true},
      {a, {true, gray, 8, 1}, false},
      {a, {true, gray, 16, 3}, true},
      {a, {true, cmyk, 8, 4}, false},
      {a, {false, 0, 8, 0}, false},
      {b, {true, gray, 8, 1}, true},
      {b, {true, lab, 16, 3}, false},
      {b, {false, 0, 8, 0}, false},
      {"!in(PSHOP_ImageMode, CMYKMode)", {false, 0, 8, 0}, false},  // needs a document
      {"!in(PSHOP_ImageMode, CMYKMode)", {true, rgb, 8, 3}, true},
      {"PSHOP_ImageDepth == 16 && !(PSHOP_NumTrueChannels < 3)", {true, rgb, 16, 3}, true},
      {"PSHOP_ImageDepth != 16", {true, rgb, 16, 3}, false},
      {"true || false", {false, 0, 8, 0}, true},
      {"2 > 1 && 1 <= 1", {false, 0, 8, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EvaluateEnableExpression(c.expression, c.context), c.expected)
        << c.expression << " mode " << FourCCText(c.context.mode) << " depth " << c.context.depth;
}

TEST(EnableExpression, MalformedExpressionsAreRefused) {
  // Among these, "1 2" has text left over after a complete expression, "in 1" lacks its
  // parenthesis, and a single = is not a comparison.
  for (const char* bad : {"in(PSHOP_ImageMode, RGBMode", "RGBMode ||", "UnknownMode", "(1", "1 2", "in 1",
                          "PSHOP_ImageMode = 3", ""})
    EXPECT_THROW(EvaluateEnableExpression(bad, EnableContext{}), HostFailure) << bad;
}

}  // namespace
}  // namespace tessela::hostapp
