/*
 * Finds the level at which a given percentage of a channel's pixels is reached. ParseRequest reads
 * what is asked for, CountTile adds pixels to a HistogramSet, Rank orders the channels by mean
 * level, and LevelAtPercent reads the answer from the counts. The set is the shared state and
 * accumulates over calls, so count every tile first. Rank has to come before LevelAtPercent,
 * because the letters L, M and H are looked up in its ranking.
 */
#include "histogram.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace tessela::histogram {

// There is no error result: parts that cannot be read keep the entry's defaults. "Shadow=B005"
// gives the name "Shadow", channel 'B' and percent 5; without '=' the whole text, cut to
// kMaxNameLength, is the name.
HiddenDataEntry ParseRequest(std::string_view text) {
  HiddenDataEntry entry;
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  entry.name.assign(name.substr(0, kMaxNameLength));
  if (equals == std::string_view::npos || equals + 1 >= text.size()) return entry;
  entry.channel = text[equals + 1];

  size_t i = equals + 2;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return entry;
  // Saturate rather than wrap: any huge number is out of range either way.
  int64_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    // The cap is one above the int32_t maximum, so that negating it gives exactly the minimum; a
    // positive number is brought down to the maximum below.
    if (number > std::numeric_limits<int32_t>::max()) number = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<int32_t>::max()) number = std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) number = std::numeric_limits<int32_t>::min();
  entry.percent = static_cast<int32_t>(number);
  return entry;
}

std::string FormatRequest(const HiddenDataEntry& entry) {
  char number[16];
  // Pads to at least three digits, so 5 becomes "005" and -5 becomes "-005". The longest 32-bit
  // value takes 11 characters and the terminator, which fits.
  std::snprintf(number, sizeof number, "%3.3d", static_cast<int>(entry.percent));
  std::string text = entry.name;
  text += '=';
  text += entry.channel;
  text += number;
  return text;
}

// Any bits value but 16 means 8. The tables get 256 or 65536 counters from depth, so depth must be
// declared before them in the class: members are initialised in declaration order.
HistogramSet::HistogramSet(int bits)
    : depth(bits == 16 ? 16 : 8),
      red(size_t{1} << depth),
      green(size_t{1} << depth),
      blue(size_t{1} << depth) {}

namespace {

template <typename Sample>
Sample Load(const void* base, size_t i) {
  // Copied bytewise because the buffer need not be aligned for Sample; i counts samples, not
  // bytes.
  Sample s;
  std::memcpy(&s, static_cast<const uint8_t*>(base) + i * sizeof(Sample), sizeof s);
  return s;
}

// A pixel counts from the middle of the mask range upwards. The mask's depth is separate from the
// image's, so an 8-bit mask can go with 16-bit samples.
bool Selected(const void* mask, int maskDepth, size_t i) {
  if (maskDepth == 16) return Load<uint16_t>(mask, i) >= 16384;
  return Load<uint8_t>(mask, i) >= 128;
}

void Count8(HistogramSet& set, const uint8_t* r, const uint8_t* g, const uint8_t* b,
            const void* mask, int maskDepth, size_t pixels) {
  // Two tables per channel, alternating by pixel, keep runs of one colour from
  // stalling on a single counter.
  uint32_t part[2][3][256] = {};
  uint64_t counted = 0;
  if (mask == nullptr) {
    size_t i = 0;
    // Takes pixels in pairs and leaves an odd one to the next loop: with 5 pixels, the pairs start
    // at 0 and 2 and pixel 4 remains.
    for (; i + 2 <= pixels; i += 2) {
      ++part[0][0][r[i]];
      ++part[0][1][g[i]];
      ++part[0][2][b[i]];
      ++part[1][0][r[i + 1]];
      ++part[1][1][g[i + 1]];
      ++part[1][2][b[i + 1]];
    }
    for (; i < pixels; ++i) {
      ++part[0][0][r[i]];
      ++part[0][1][g[i]];
      ++part[0][2][b[i]];
    }
    counted = pixels;
  } else {
    for (size_t i = 0; i < pixels; ++i) {
      if (!Selected(mask, maskDepth, i)) continue;
      uint32_t(&t)[3][256] = part[i & 1];
      ++t[0][r[i]];
      ++t[1][g[i]];
      ++t[2][b[i]];
      ++counted;
    }
  }
  // Both partial tables are added to what earlier tiles left in the set.
  for (size_t level = 0; level < 256; ++level) {
    set.red[level] += part[0][0][level] + part[1][0][level];
    set.green[level] += part[0][1][level] + part[1][1][level];
    set.blue[level] += part[0][2][level] + part[1][2][level];
  }
  // Total counts pixels, not samples, so it is the right divisor for each single channel.
  set.total += counted;
}

void Count16(HistogramSet& set, const void* r, const void* g, const void* b, const void* mask,
             int maskDepth, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    if (mask != nullptr && !Selected(mask, maskDepth, i)) continue;
    // A table of 65536 counters has a place for every uint16_t value, so no range check is needed.
    ++set.red[Load<uint16_t>(r, i)];
    ++set.green[Load<uint16_t>(g, i)];
    ++set.blue[Load<uint16_t>(b, i)];
    ++set.total;
  }
}

double Mean(const std::vector<uint32_t>& counts, uint64_t total) {
  // With nothing counted, all three means are 0 and the division is avoided.
  if (total == 0) return 0.0;
  double sum = 0.0;
  for (size_t level = 0; level < counts.size(); ++level)
    sum += static_cast<double>(static_cast<uint64_t>(level) * counts[level]);
  return sum / static_cast<double>(total);
}

}  // namespace

void CountTile(HistogramSet& set, const void* red, const void* green, const void* blue,
               const void* mask, int maskDepth, size_t pixels) {
  if (set.depth == 16)
    Count16(set, red, green, blue, mask, maskDepth, pixels);
  else
    Count8(set, static_cast<const uint8_t*>(red), static_cast<const uint8_t*>(green),
           static_cast<const uint8_t*>(blue), mask, maskDepth, pixels);
}

// Returns the channels from lowest to highest mean: means of 10, 30 and 20 for R, G and B give R,
// B, G. Three equal means give G, R, B.
std::array<char, 3> RankChannels(double meanR, double meanG, double meanB) {
  if (meanG > meanR) {
    if (meanR > meanB) return {'B', 'R', 'G'};
    if (meanG > meanB) return {'R', 'B', 'G'};
    return {'R', 'G', 'B'};
  }
  if (meanG > meanB) return {'B', 'G', 'R'};
  if (meanR > meanB) return {'G', 'B', 'R'};
  return {'G', 'R', 'B'};
}

// The ranking is stored, not kept up to date, so it must be made again if more tiles are counted.
void Rank(HistogramSet& set) {
  set.ranking = RankChannels(Mean(set.red, set.total), Mean(set.green, set.total),
                             Mean(set.blue, set.total));
}

void LevelAtPercent(const HistogramSet& set, HiddenDataEntry& entry) {
  char letter = entry.channel;
  if (letter == 'L') letter = set.ranking[0];
  if (letter == 'M') letter = set.ranking[1];
  if (letter == 'H') letter = set.ranking[2];
  entry.resolvedChannel = letter;

  const std::vector<uint32_t>* counts = nullptr;
  if (letter == 'R') counts = &set.red;
  if (letter == 'G') counts = &set.green;
  if (letter == 'B') counts = &set.blue;
  if (counts == nullptr) {
    entry.value = kUnusableChannel;
    return;
  }
  if (entry.percent < 0 || entry.percent > 100) {
    entry.value = kUnusablePercent;
    return;
  }
  // Multiplies before dividing to keep precision, then rounds down: 5 percent of 250 pixels is 12.
  // With counts of 4 and 8 at levels 0 and 1, the running sum reaches 12 at level 1.
  const uint64_t threshold = set.total * static_cast<uint64_t>(entry.percent) / 100;
  uint64_t running = 0;
  size_t level = 0;
  for (; level < counts->size(); ++level) {
    running += (*counts)[level];
    // A threshold of 0 stops at level 0 even when no pixel has that level.
    if (running >= threshold) break;
  }
  if (level == counts->size()) level = counts->size() - 1;
  if (set.depth == 16) {
    // Brings 16-bit levels to 0..255 on a scale where 32768 is the top: 16384 gives 128, and 32768
    // gives 256, which is cut to 255.
    const size_t scaled = level / 128;
    entry.value = static_cast<int32_t>(scaled > 255 ? 255 : scaled);
  } else {
    entry.value = static_cast<int32_t>(level);
  }
}

}  // namespace tessela::histogram
