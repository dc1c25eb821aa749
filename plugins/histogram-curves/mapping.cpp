/*
 * Turns a "channel,input,output" text into a point, gathers points into one curve map per channel,
 * and writes a point back as text. ParseMappingElement splits the fields, settles the channel
 * first and then both levels through ReadLevelField, which prefers a measured name to a number. A
 * text that cannot be read comes back as an error string in the result. A point keeps the names
 * beside the resolved numbers, so FormatMapping can write the names again. The dictionary is only
 * read, and no state is kept between calls.
 */
#include "mapping.h"
#include "tessela/codes.h"

namespace tessela::curves {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// A decimal level 0..255, blanks around it allowed.
bool ReadLevel(std::string_view field, int32_t& level) {
  size_t i = 0;
  while (i < field.size() && IsBlank(field[i])) ++i;
  bool negative = false;
  // A sign is accepted, so "+5" reads as 5 and "-0" as 0; "-5" gets as far as the range check and
  // fails there.
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const size_t digitsStart = i;
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > 1000) value = 1000;  // out of range already; no overflow
  }
  // At least one digit is required, which refuses an empty field or a lone sign.
  if (i == digitsStart) return false;
  while (i < field.size() && IsBlank(field[i])) ++i;
  // Only blanks may follow the digits: "12a" and "1 2" both fail here.
  if (i != field.size()) return false;
  if (negative) value = -value;
  if (value < 0 || value > 255) return false;
  level = static_cast<int32_t>(value);
  return true;
}

// A level field: a measured name, else a number.
std::string ReadLevelField(std::string_view what, std::string_view field,
                           const Dictionary& dictionary, std::string& name, int32_t& level) {
  // The name is tried before the number, so a measured entry called "5" with level 40 makes the
  // field "5" mean 40. The match is exact, blanks and case included.
  if (auto found = dictionary.levels.find(std::string(field)); found != dictionary.levels.end()) {
    if (found->second < 0 || found->second > 255)
      return std::string(what) + " " + Quote(field) + " names a level the Histogram step could not measure (" +
             std::to_string(found->second) + ")";
    name.assign(field);
    level = found->second;
    return {};
  }
  // An empty name marks the level as a plain number, which is what FormatMapping tests. The empty
  // string returned below means success.
  name.clear();
  if (!ReadLevel(field, level))
    return std::string(what) + " " + Quote(field) + " is neither a measured name nor a level from 0 to 255";
  return {};
}

}  // namespace

ParsedMapping ParseMappingElement(std::string_view text, const Dictionary& dictionary) {
  // Fields: channel up to the first comma, input up to the next, output the first
  // blank-delimited word after that.
  const size_t firstComma = text.find(',');
  const size_t secondComma = firstComma == std::string_view::npos ? firstComma : text.find(',', firstComma + 1);
  // Besides missing commas this refuses an empty channel (",5,5") and an empty input ("Red,,5").
  if (firstComma == 0 || firstComma == std::string_view::npos || secondComma == firstComma + 1 ||
      secondComma == std::string_view::npos)
    return std::string("expects channel,input,output");
  const std::string_view channelField = text.substr(0, firstComma);
  // In "Blue,Shadow,5" the commas are at 4 and 11, so the input starts at 5 and is 11 - 4 - 1 = 6
  // characters long.
  const std::string_view inputField = text.substr(firstComma + 1, secondComma - firstComma - 1);
  std::string_view rest = text.substr(secondComma + 1);
  size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start])) ++start;
  size_t end = start;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  // Text after the first output word is ignored: "Red,10,20 30" gives 20. A further comma stays in
  // the word, so "Red,10,20,30" has the output field "20,30".
  const std::string_view outputField = rest.substr(start, end - start);
  if (outputField.empty()) return std::string("expects channel,input,output");

  if (channelField.size() > kMaxChannelField)
    return "channel " + Quote(channelField) + " is longer than " + std::to_string(kMaxChannelField) + " characters";
  if (inputField.size() > kMaxInputField)
    return "input " + Quote(inputField) + " is longer than " + std::to_string(kMaxInputField) + " characters";
  if (outputField.size() > kMaxOutputField)
    return "output " + Quote(outputField) + " is longer than " + std::to_string(kMaxOutputField) + " characters";

  MappingPoint point;
  const std::string channelText(channelField);
  // Measured names come before the fixed ones, so an entry called "Red" that has a channel decides
  // the channel itself.
  if (auto found = dictionary.channels.find(channelText); found != dictionary.channels.end()) {
    point.channelName = channelText;
    point.channel = found->second;
  } else if (channelText == "Red") {
    point.channel = code::keyRed;
  } else if (channelText == "Green") {
    point.channel = code::keyGreen;
  } else if (channelText == "Blue") {
    point.channel = code::keyBlue;
  } else if (dictionary.levels.count(channelText) != 0) {
    return "channel " + Quote(channelField) + " names a level that was measured without a channel";
  } else {
    return "channel " + Quote(channelField) + " is neither a measured name nor Red, Green or Blue";
  }

  if (std::string error = ReadLevelField("input", inputField, dictionary, point.inputName, point.input);
      !error.empty())
    return error;
  if (std::string error = ReadLevelField("output", outputField, dictionary, point.outputName, point.output);
      !error.empty())
    return error;
  return point;
}

ChannelCurves BuildChannelMaps(const std::vector<MappingPoint>& points) {
  ChannelCurves curves;
  for (const MappingPoint& point : points) {
    ChannelMap* map = nullptr;
    if (point.channel == code::keyRed) map = &curves.red;
    if (point.channel == code::keyGreen) map = &curves.green;
    if (point.channel == code::keyBlue) map = &curves.blue;
    if (map != nullptr) (*map)[point.input] = point.output;
  }
  // The ends are pinned after the points, so they replace a point at 0 or 255: {0:10, 50:60}
  // becomes {0:0, 50:60, 255:255}.
  for (ChannelMap* map : {&curves.red, &curves.green, &curves.blue}) {
    // An empty map must stay empty, because ApplyCurves takes that as the sign to send no curve
    // for the channel.
    if (map->empty()) continue;
    (*map)[0] = 0;
    (*map)[255] = 255;
  }
  return curves;
}

std::string FormatMapping(const MappingPoint& point) {
  std::string text;
  if (!point.channelName.empty())
    text = point.channelName;
  else if (point.channel == code::keyRed)
    text = "Red";
  else if (point.channel == code::keyGreen)
    text = "Green";
  else
    text = "Blue";
  text += ',';
  // Numbers are written from the parsed value, so an input given as " +5" comes out as "5".
  text += point.inputName.empty() ? std::to_string(point.input) : point.inputName;
  text += ',';
  text += point.outputName.empty() ? std::to_string(point.output) : point.outputName;
  return text;
}

}  // namespace tessela::curves
