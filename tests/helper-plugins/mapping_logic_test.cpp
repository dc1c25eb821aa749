// Level mappings of HistogramCurves, apart from the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping.h"

namespace {

using namespace tessela::curves;
namespace code = tessela::code;

// Stands for the answers of an earlier measurement and covers three situations: Shadow has both
// level and channel, Mid has a level but no channel, and Bad has a channel but a negative level,
// which marks a failed measurement.
Dictionary Measured() {
  Dictionary d;
  d.levels["Shadow"] = 12;
  d.channels["Shadow"] = code::keyBlue;
  d.levels["Mid"] = 120;  // measured without a usable channel letter
  d.levels["Bad"] = -3;
  d.channels["Bad"] = code::keyRed;
  return d;
}

TEST(HistogramMapping, ReadsNumbersAndNames) {
  struct Case {
    const char* text;
    MappingPoint expected;
    const char* written;
  };
  // A name in the first field supplies its channel, in the other two its level, so
  // "Shadow,Shadow,5" becomes blue, 12 to 5. The point keeps the names next to the numbers and
  // writes the names back, so a replayed mapping follows the levels measured by then. Blanks
  // before a number are skipped, and words after the output are dropped.
  const Case cases[] = {
      {"Red,64,80", {"", code::keyRed, "", 64, "", 80}, "Red,64,80"},
      {"Green,0,255", {"", code::keyGreen, "", 0, "", 255}, "Green,0,255"},
      {"Blue,12,5", {"", code::keyBlue, "", 12, "", 5}, "Blue,12,5"},
      {"Shadow,Shadow,5", {"Shadow", code::keyBlue, "Shadow", 12, "", 5}, "Shadow,Shadow,5"},
      {"Red,Mid,Shadow", {"", code::keyRed, "Mid", 120, "Shadow", 12}, "Red,Mid,Shadow"},
      {"Red, 64, 80", {"", code::keyRed, "", 64, "", 80}, "Red,64,80"},
      {"Red,64,80 trailing words", {"", code::keyRed, "", 64, "", 80}, "Red,64,80"},
  };
  const Dictionary dictionary = Measured();
  for (const Case& c : cases) {
    const ParsedMapping parsed = ParseMappingElement(c.text, dictionary);
    // The message is evaluated only when the check fails, that is when the result does hold a
    // string; otherwise the get would throw.
    ASSERT_TRUE(std::holds_alternative<MappingPoint>(parsed)) << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<MappingPoint>(parsed), c.expected) << c.text;
    EXPECT_EQ(FormatMapping(std::get<MappingPoint>(parsed)), c.written) << c.text;
  }
}

TEST(HistogramMapping, RejectsWhatItCannotRead) {
  struct Case {
    std::string text;
    const char* reasonPart;  // the message names the field at fault
  };
  // An empty field counts as missing. Numbers must be whole and within 0 to 255: "1x" is refused,
  // and so is the 20-digit value, rather than being cut to a limit. The output runs up to the next
  // blank, so a fourth field becomes part of it as "20,30". Mid fails only as a channel, Bad only
  // as a level.
  const Case cases[] = {
      {"Red,300,10", "input \"300\""},
      {"Purple,10,10", "channel \"Purple\""},
      {"Red,-1,10", "input \"-1\""},
      {"Red,10,256", "output \"256\""},
      {"red,10,10", "channel \"red\""},
      {"Red,10", "channel,input,output"},
      {"Red,,10", "channel,input,output"},
      {",10,10", "channel,input,output"},
      {"Red,10,", "channel,input,output"},
      {"Red,1x,10", "input \"1x\""},
      {"Red,10,20,30", "output \"20,30\""},
      {"Mid,10,10", "without a channel"},
      {"Red,Bad,10", "could not measure"},
      {"Bad,10,10", nullptr},  // the channel is fine; only its level is unusable
      {std::string(32, 'c') + ",1,1", "longer than 31"},
      {"Red," + std::string(32, '1') + ",1", "longer than 31"},
      {"Red,1," + std::string(40, '1'), "longer than 39"},
      {"Red,99999999999999999999,1", "input"},
  };
  const Dictionary dictionary = Measured();
  for (const Case& c : cases) {
    const ParsedMapping parsed = ParseMappingElement(c.text, dictionary);
    // A null reason marks a text that must be accepted. It has to be handled before the search
    // below, which needs a real string.
    if (c.reasonPart == nullptr) {
      EXPECT_TRUE(std::holds_alternative<MappingPoint>(parsed)) << c.text;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.reasonPart), std::string::npos)
        << c.text << " -> " << std::get<std::string>(parsed);
  }
}

TEST(HistogramMapping, FieldsAtTheirLimitsAreRead) {
  Dictionary dictionary;
  const std::string name(31, 'n');
  dictionary.levels[name] = 40;
  dictionary.channels[name] = code::keyGreen;
  // Names of 31 characters are the longest accepted, one less than the failing ones above. Leading
  // blanks and zeros in the output do not change its value.
  const ParsedMapping parsed = ParseMappingElement(name + "," + name + ",  0000000000000000000000000000000000007", dictionary);
  ASSERT_TRUE(std::holds_alternative<MappingPoint>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<MappingPoint>(parsed).channel, code::keyGreen);
  EXPECT_EQ(std::get<MappingPoint>(parsed).input, 40);
  EXPECT_EQ(std::get<MappingPoint>(parsed).output, 7);
}

// A point given by plain numbers, with the three name fields left empty.
MappingPoint Point(TypeID channel, int32_t input, int32_t output) { return {"", channel, "", input, "", output}; }

TEST(HistogramMapping, ChannelCurvesFromPoints) {
  {
    const ChannelCurves curves = BuildChannelMaps({Point(code::keyRed, 64, 80), Point(code::keyRed, 192, 200)});
    // The ends 0 to 0 and 255 to 255 are added around the given points. A channel without points
    // stays empty and does not get a straight line.
    EXPECT_EQ(curves.red, (ChannelMap{{0, 0}, {64, 80}, {192, 200}, {255, 255}}));
    EXPECT_TRUE(curves.green.empty());
    EXPECT_TRUE(curves.blue.empty());
  }
  {
    // Two points share input 64, and the later output, 70, wins.
    const ChannelCurves curves = BuildChannelMaps({Point(code::keyRed, 64, 80), Point(code::keyRed, 64, 70)});
    EXPECT_EQ(curves.red, (ChannelMap{{0, 0}, {64, 70}, {255, 255}}));
  }
  {
    // The ends are fixed: points at input 0 or 255 do not move them, yet they are enough to give
    // the channel a map.
    const ChannelCurves curves = BuildChannelMaps({Point(code::keyRed, 0, 20), Point(code::keyBlue, 255, 200)});
    EXPECT_EQ(curves.red, (ChannelMap{{0, 0}, {255, 255}}));
    EXPECT_EQ(curves.blue, (ChannelMap{{0, 0}, {255, 255}}));
  }
  {
    // A point of a channel that is not red, green or blue changes nothing.
    const ChannelCurves curves = BuildChannelMaps({Point(TS_FOURCC('G', 'r', 'y', ' '), 10, 20)});
    EXPECT_TRUE(curves.red.empty() && curves.green.empty() && curves.blue.empty());
  }
}

}  // namespace
