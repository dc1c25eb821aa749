#include "ui/size_fields.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace varnex {

namespace {

// Fields and messages show C printf numbers whatever locale the windowing library set.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(c);
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  uselocale(previous);
  return buffer;
}

// A length in a ruler unit and back, in the order of operations the printed
// examples use so that the last digit comes out the same; pixels depend on r.
struct UnitConversion {
  double (*toPoints)(double v, double r);
  double (*fromPoints)(double w, double r);
};

UnitConversion ConversionFor(int32_t unit) {
  switch (unit) {
    case kRulerPixels: return {[](double v, double r) { return v / r * 72; }, [](double w, double r) { return r * w / 72; }};
    case kRulerCentimetres:
      return {[](double v, double) { return v * 72 / 2.54; }, [](double w, double) { return w / 72 * 2.54; }};
    case kRulerMillimetres:
      return {[](double v, double) { return v * 72 / 25.4; }, [](double w, double) { return w / 72 * 25.4; }};
    case kRulerPoints: return {[](double v, double) { return v; }, [](double w, double) { return w; }};
    case kRulerPicas: return {[](double v, double) { return v * 72 / 6; }, [](double w, double) { return w / 72 * 6; }};
    default:  // inches, percent and units the fields do not know
      return {[](double v, double) { return v * 72; }, [](double w, double) { return w / 72; }};
  }
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& by) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
    text.replace(at, token.size(), by);
}

std::string DocumentSizeText(double w, double h, double r, int32_t unit) {
  switch (unit) {
    case kRulerPixels: return Printf("%.0f pixels x %.0f pixels", r * w / 72, r * h / 72);
    case kRulerCentimetres: return Printf("%.2f cm. x %.2f cm.", w / 72 * 2.54, h / 72 * 2.54);
    case kRulerMillimetres: return Printf("%.2f mm. x %.2f mm.", w / 72 * 25.4, h / 72 * 25.4);
    case kRulerPoints: return Printf("%.2f points x %.2f points", w, h);
    case kRulerPicas: return Printf("%.2f picas x %.2f picas", w / 72 * 6, h / 72 * 6);
    case kRulerInches:
    case kRulerPercent: return Printf("%.2f in. x %.2f in.", w / 72, h / 72);
    default: return std::string();
  }
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string FormatFieldValue(double points, int32_t unit, double r) {
  return Printf(unit == kRulerPixels ? "%.0f" : "%g", ConversionFor(unit).fromPoints(points, r));
}

std::optional<double> ParseFieldText(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !(value > 0)) return std::nullopt;
  return value;
}

std::string ExpandDescription(const char* description, double documentWidth, double documentHeight,
                              double documentResolution, int32_t rulerUnit) {
  std::string text = description != nullptr ? description : "";
  const double r = documentResolution;
  ReplaceAll(text, "<Return>", "\n");
  ReplaceAll(text, "<PixelSize>",
             Printf("%.0f x %.0f pixels", r * documentWidth / 72, r * documentHeight / 72));
  ReplaceAll(text, "<Size>", DocumentSizeText(documentWidth, documentHeight, r, rulerUnit));
  ReplaceAll(text, "<Resolution>", Printf("%.2f ppi", r));
  return text;
}

int ReselectIndex(const std::vector<std::string>& entries, const std::string& wanted) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (SameIgnoringCase(entries[i], wanted)) return static_cast<int>(i);
  return entries.empty() ? -1 : 0;
}

SizeFields::SizeFields(double documentWidth, double documentHeight, double documentResolution, int32_t rulerUnit)
    : docWidth_(documentWidth),
      docHeight_(documentHeight),
      docResolution_(documentResolution),
      ruler_(rulerUnit),
      width_(documentWidth),
      height_(documentHeight),
      resolution_(documentResolution) {}

bool SizeFields::SetMode(int32_t mode) {
  const int32_t old = mode_;
  mode_ = mode;
  if (mode == old || mode == kSizeNone) return false;
  if (mode == kSizePixels) resolution_ = docResolution_;
  if (mode == kSizeDocument) ResolutionFromWidth();
  return true;
}

std::optional<double> SizeFields::ReadLength(const std::string& text) const {
  const std::optional<double> value = ParseFieldText(text);
  if (!value) return std::nullopt;
  return ConversionFor(DisplayUnit()).toPoints(*value, resolution_);
}

void SizeFields::ResolutionFromWidth() { resolution_ = docResolution_ * docWidth_ / width_; }

bool SizeFields::EditWidth(const std::string& text) {
  const std::optional<double> points = ReadLength(text);
  if (!points) return false;
  last_ = SizeField::kWidth;
  width_ = *points;
  height_ = docHeight_ * width_ / docWidth_;
  if (mode_ == kSizeDocument) ResolutionFromWidth();
  return true;
}

bool SizeFields::EditHeight(const std::string& text) {
  const std::optional<double> points = ReadLength(text);
  if (!points) return false;
  last_ = SizeField::kHeight;
  height_ = *points;
  width_ = height_ * docWidth_ / docHeight_;
  if (mode_ == kSizeDocument) ResolutionFromWidth();
  return true;
}

bool SizeFields::EditResolution(const std::string& text) {
  const std::optional<double> value = ParseFieldText(text);
  if (!value) return false;
  last_ = SizeField::kResolution;
  resolution_ = *value;
  if (mode_ == kSizeDocument) {
    width_ = docWidth_ * docResolution_ / resolution_;
    height_ = docHeight_ * docResolution_ / resolution_;
  }
  return true;
}

std::string SizeFields::ResolutionText() const { return Printf("%g", resolution_); }

std::optional<ResizeSpec> SizeFields::BuildResizeSpec() const {
  ResizeSpec spec;
  switch (mode_) {
    case kSizePixels:
      spec.resample = true;
      if (last_ == SizeField::kHeight) {
        if (height_ == docHeight_) return std::nullopt;
        spec.pixelHeight = static_cast<int32_t>(resolution_ * height_ / 72);
      } else {
        if (width_ == docWidth_) return std::nullopt;
        spec.pixelWidth = static_cast<int32_t>(width_ * resolution_ / 72);
      }
      return spec;
    case kSizeDocument:
      if (last_ == SizeField::kWidth) {
        if (width_ == docWidth_) return std::nullopt;
        spec.width = width_;
      } else if (last_ == SizeField::kHeight) {
        if (height_ == docHeight_) return std::nullopt;
        spec.height = height_;
      } else {
        if (resolution_ == docResolution_) return std::nullopt;
        spec.resolution = resolution_;
      }
      return spec;
    case kSizeResampled:
      spec.resolution = resolution_;
      if (last_ == SizeField::kHeight) {
        if (height_ == docHeight_ && resolution_ == docResolution_) return std::nullopt;
        spec.height = height_;
        spec.resample = resolution_ * height_ != docResolution_ * docHeight_;
      } else {
        if (width_ == docWidth_ && resolution_ == docResolution_) return std::nullopt;
        spec.width = width_;
        spec.resample = width_ * resolution_ != docResolution_ * docWidth_;
      }
      return spec;
    default:
      return std::nullopt;
  }
}

}  // namespace varnex
