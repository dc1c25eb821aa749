#include "tessela/protocol/batch_set_format.h"

#include <locale.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tessela::protocol {

namespace {

// The file's numbers are C printf and strtod texts whatever locale the host or the
// windowing library has set ("17.78", never "17,78").
class CNumbers {
 public:
  CNumbers() : previous_(uselocale(Locale())) {}
  ~CNumbers() { uselocale(previous_); }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  static locale_t Locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous_;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// Lines end at LF, CR LF or CR; a last line without an end is a line too.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A run of TABs is one separator, and TABs at either end separate nothing, so no
// field is ever empty.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == '\t') ++i;
    if (i >= line.size()) break;
    const size_t end = line.find('\t', i);
    fields.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end;
  }
  return fields;
}

// The longest numeric prefix; 0 when the field does not start with a number.
int32_t IntegerField(const std::string& field) {
  const long value = std::strtol(field.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A damaged size ("nan", "inf") is kept as it reads: dropping it would run the item
// without the resize its line asks for, while the image-size step refuses it in words.
double RealField(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

bool ParseLine(const std::string& line, TesselaAction& item) {
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < 3) return false;
  item = TesselaAction{};
  item.module = fields[0];
  item.set = fields[1];
  item.effect = fields[2];
  if (fields.size() >= 10) {
    ResizeSpec spec;
    // Field 4 is the label shown in lists; the numbers follow it.
    spec.pixelWidth = IntegerField(fields[4]);
    spec.pixelHeight = IntegerField(fields[5]);
    spec.width = RealField(fields[6]);
    spec.height = RealField(fields[7]);
    spec.resolution = RealField(fields[8]);
    spec.resample = fields[9] == "y";
    if (spec.pixelWidth != 0 || spec.pixelHeight != 0 || spec.width != 0 || spec.height != 0 ||
        spec.resolution != 0)
      item.resize = spec;
  }
  if (fields.size() >= 11) {
    // A mask mode the format does not know has no label to show it by and would be
    // lost when the line is written again: it reads as no mask, as it is shown.
    const int32_t mask = IntegerField(fields[10]);
    item.maskMode = mask == kMaskReveal || mask == kMaskHide ? mask : kMaskNone;
  }
  return true;
}

}  // namespace

std::string FormatBatchSetLine(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  const CNumbers numbers;
  std::string line = item.module + '\t' + item.set + '\t' + item.effect;
  if (item.resize || item.maskMode != kMaskNone) {
    const ResizeSpec spec = item.resize.value_or(ResizeSpec{});
    line += '\t' + OptionsLabel(item, documentResolution, rulerUnit);
    line += Format("\t%d\t%d\t%g\t%g\t%g\t%c", spec.pixelWidth, spec.pixelHeight, spec.width, spec.height,
                   spec.resolution, spec.resample ? 'y' : 'n');
    if (item.maskMode != kMaskNone) line += Format("\t%d", item.maskMode);
  }
  return line + '\n';
}

bool FitsBatchSetField(const std::string& name) { return name.find_first_of("\t\r\n") == std::string::npos; }

void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items) {
  const CNumbers numbers;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) break;
    TesselaAction item;
    if (ParseLine(line, item)) items.push_back(std::move(item));
  }
}

std::string OptionsLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  const CNumbers numbers;
  std::string label;
  if (item.resize) {
    const ResizeSpec& spec = *item.resize;
    const double r = spec.resolution != 0 ? spec.resolution : documentResolution;
    // The width and height parts for the ruler unit, converted from points in the
    // order of the printed examples so the last digit comes out the same.
    struct Unit {
      const char* width;
      const char* height;
      double (*convert)(double points, double r);
    };
    const Unit unit = [&]() -> Unit {
      switch (rulerUnit) {
        case kRulerPixels: return {"W=%.0f", "H=%.0f", [](double v, double r) { return v * r / 72; }};
        case kRulerCentimetres: return {"W=%g cm", "H=%g cm", [](double v, double) { return v / 72 * 2.54; }};
        case kRulerMillimetres: return {"W=%g mm", "H=%g mm", [](double v, double) { return v / 72 * 25.4; }};
        case kRulerPoints: return {"W=%g pt", "H=%g pt", [](double v, double) { return v; }};
        case kRulerPicas: return {"W=%g p", "H=%g p", [](double v, double) { return v / 72 * 6; }};
        default: return {"W=%g in", "H=%g in", [](double v, double) { return v / 72; }};
      }
    }();
    label += '(';
    if (spec.pixelWidth != 0) label += Format("W=%d", spec.pixelWidth);
    if (spec.pixelHeight != 0) label += Format("H=%d", spec.pixelHeight);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (spec.width != 0) label += Format(unit.width, unit.convert(spec.width, r));
    if (spec.height != 0) label += Format(unit.height, unit.convert(spec.height, r));
#pragma GCC diagnostic pop
    if (spec.resolution != 0) label += Format(" res=%g", spec.resolution);
    label += ')';
  }
  if (item.maskMode == kMaskReveal) label += "(Show)";
  if (item.maskMode == kMaskHide) label += "(Hide)";
  return label;
}

std::string FormatItemLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  std::string label = item.module + '\n' + item.set + '\n' + item.effect;
  if (item.resize || item.maskMode != kMaskNone) label += '\t' + OptionsLabel(item, documentResolution, rulerUnit);
  return label;
}

}  // namespace tessela::protocol
