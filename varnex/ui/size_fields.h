// The state behind the main dialog's effect selection and size fields, kept apart
// from the windows so that the linkage, the conversions and the message text can be
// checked without a display. Sizes are held in points (72 per inch), resolutions
// in pixels per inch; the fields show them in the display unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/shared_names.h"

namespace varnex {

// What an effect's size mode offers.
enum SizeMode : int32_t {
  kSizeNone = 0,        // no size fields
  kSizePixels = 1,      // new pixel dimensions, aspect kept
  kSizeDocument = 2,    // document size without resampling: width, height, resolution move together
  kSizeResampled = 3,   // document size with resampling: aspect kept, resolution free
};

enum class SizeField : int32_t { kNone = 0, kWidth = 1, kHeight = 2, kResolution = 3 };

// A width or height in points as the fields show it in unit (a ruler unit), with r
// the current resolution.
std::string FormatFieldValue(double points, int32_t unit, double r);

// The number a field's whole text stands for, when it is a decimal number above 0.
std::optional<double> ParseFieldText(const std::string& text);

// The message text of an effect: its description with the tokens <Return>,
// <PixelSize>, <Size> and <Resolution> replaced; the tokens describe the document.
std::string ExpandDescription(const char* description, double documentWidth, double documentHeight,
                              double documentResolution, int32_t rulerUnit);

// The entry a freshly filled choice selects: the first whose text equals wanted
// regardless of letter case, else the first; -1 for an empty choice.
int ReselectIndex(const std::vector<std::string>& entries, const std::string& wanted);

class SizeFields {
 public:
  SizeFields(double documentWidth, double documentHeight, double documentResolution, int32_t rulerUnit);

  // Takes the selected effect's mode. When it changed (to one with fields), the
  // current resolution is reset for that mode; returns whether the field texts
  // need showing again.
  bool SetMode(int32_t mode);

  // A field's text changed; false (nothing recomputed) when the text is not a
  // number above 0.
  bool EditWidth(const std::string& text);
  bool EditHeight(const std::string& text);
  bool EditResolution(const std::string& text);

  std::string WidthText() const { return FormatFieldValue(width_, DisplayUnit(), resolution_); }
  std::string HeightText() const { return FormatFieldValue(height_, DisplayUnit(), resolution_); }
  std::string ResolutionText() const;

  bool ShowsWidthAndHeight() const { return mode_ != kSizeNone; }
  bool ShowsResolution() const { return mode_ == kSizeDocument || mode_ == kSizeResampled; }
  // Without resampling the pixel count is fixed, so pixel fields cannot change.
  bool WidthAndHeightEditable() const { return !(ruler_ == kRulerPixels && mode_ == kSizeDocument); }

  // The target size the fields ask for under the current mode, or none when they
  // ask for the document's own.
  std::optional<ResizeSpec> BuildResizeSpec() const;

  int32_t mode() const { return mode_; }
  SizeField lastEdited() const { return last_; }
  double width() const { return width_; }
  double height() const { return height_; }
  double resolution() const { return resolution_; }

 private:
  // Pixels for the pixel mode, the ruler unit otherwise.
  int32_t DisplayUnit() const { return mode_ == kSizePixels ? kRulerPixels : ruler_; }
  std::optional<double> ReadLength(const std::string& text) const;
  void ResolutionFromWidth();

  double docWidth_, docHeight_, docResolution_;
  int32_t ruler_;
  double width_, height_, resolution_;
  int32_t mode_ = kSizeNone;
  SizeField last_ = SizeField::kNone;
};

}  // namespace varnex
