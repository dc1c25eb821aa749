// The main dialog's size fields, message text and re-selection without windows:
// linkage of the three fields by size mode and ruler unit, and the target size
// they turn into.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/batch_grid.h"
#include "ui/size_fields.h"

namespace varnex {
namespace {

// A 3000 x 2000 pixel document at 300 ppi, in points.
constexpr double kWidth = 720, kHeight = 480, kResolution = 300;

// The fields start out with the document's own size, so each caller gets an unedited state in the
// wanted mode.
SizeFields Fields(int32_t mode, int32_t ruler) {
  SizeFields f(kWidth, kHeight, kResolution, ruler);
  f.SetMode(mode);
  return f;
}

// Pixel sizes come first, then sizes in points, then resolution; zero marks a part that isn't set.
ResizeSpec Spec(int32_t pw, int32_t ph, double w, double h, double r, bool resample) {
  return ResizeSpec{pw, ph, w, h, r, resample};
}

TEST(SizeFields, EditingOneFieldMovesTheOthersByMode) {
  enum Edit { kW, kH, kR };
  // In pixel and resampled mode the 3:2 shape is kept and the resolution stays: 5 inches wide
  // gives 5 * 480 / 720 = 3.33333 high. In document mode the pixel count is fixed, so size and
  // resolution trade off: at 150 ppi, 3000 pixels become 20 inches, and 12.7 cm, which is 5 inches
  // or 360 points, needs 600 ppi. The spec names just the edited dimension and leaves the other at
  // zero. Going back to the document's own size gives no spec.
  const struct {
    const char* what;
    int32_t mode, ruler;
    Edit edit;
    const char* text;
    const char* width;
    const char* height;
    const char* resolution;
    std::optional<ResizeSpec> spec;
  } cases[] = {
      {"resampled, inches", kSizeResampled, kRulerInches, kW, "5", "5", "3.33333", "300",
       Spec(0, 0, 360, 0, 300, true)},
      {"document, resolution", kSizeDocument, kRulerInches, kR, "150", "20", "13.3333", "150",
       Spec(0, 0, 0, 0, 150, false)},
      {"pixels", kSizePixels, kRulerInches, kW, "1500", "1500", "1000", "300", Spec(1500, 0, 0, 0, 0, true)},
      {"pixels back to the document's", kSizePixels, kRulerCentimetres, kW, "3000", "3000", "2000", "300",
       std::nullopt},
      {"pixels by height", kSizePixels, kRulerPoints, kH, "500", "750", "500", "300", Spec(0, 500, 0, 0, 0, true)},
      {"document, width in cm", kSizeDocument, kRulerCentimetres, kW, "12.7", "12.7", "8.46667", "600",
       Spec(0, 0, 360, 0, 0, false)},
      {"document, height in mm", kSizeDocument, kRulerMillimetres, kH, "127", "190.5", "127", "400",
       Spec(0, 0, 0, 360, 0, false)},
      {"resampled, height in points", kSizeResampled, kRulerPoints, kH, "240", "360", "240", "300",
       Spec(0, 0, 0, 240, 300, true)},
      {"resampled, width in picas", kSizeResampled, kRulerPicas, kW, "30", "30", "20", "300",
       Spec(0, 0, 360, 0, 300, true)},
      {"resampled, resolution only", kSizeResampled, kRulerInches, kR, "150", "10", "6.66667", "150",
       Spec(0, 0, 720, 0, 150, true)},
      {"resampled, pixel ruler", kSizeResampled, kRulerPixels, kW, "1500", "1500", "1000", "300",
       Spec(0, 0, 360, 0, 300, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because the result depends on which field was edited last.
    SizeFields f = Fields(c.mode, c.ruler);
    const bool taken = c.edit == kW ? f.EditWidth(c.text) : c.edit == kH ? f.EditHeight(c.text) : f.EditResolution(c.text);
    ASSERT_TRUE(taken);
    EXPECT_EQ(f.WidthText(), c.width);
    EXPECT_EQ(f.HeightText(), c.height);
    EXPECT_EQ(f.ResolutionText(), c.resolution);
    EXPECT_EQ(f.BuildResizeSpec(), c.spec);
  }
}

TEST(SizeFields, TextThatIsNotANumberAboveZeroChangesNothing) {
  // Some of these would pass a plain strtod: it skips the leading space, reads "1e3" as 1000 and
  // accepts "nan". The fields take none of them.
  for (const char* text : {"5x", "0", "-3", "", " 5", "abc", "1e3", "nan"}) {
    SCOPED_TRACE(text);
    SizeFields f = Fields(kSizeResampled, kRulerInches);
    EXPECT_FALSE(f.EditWidth(text));
    EXPECT_FALSE(f.EditHeight(text));
    EXPECT_FALSE(f.EditResolution(text));
    EXPECT_EQ(f.WidthText(), "10");
    EXPECT_EQ(f.HeightText(), "6.66667");
    EXPECT_EQ(f.ResolutionText(), "300");
    // A refused text isn't remembered as an edit either, so it can't decide which dimension goes
    // into the spec.
    EXPECT_EQ(f.lastEdited(), SizeField::kNone);
    EXPECT_EQ(f.BuildResizeSpec(), std::nullopt);
  }
}

// With the pixel ruler in document mode, width and height are shown but locked, because that mode
// never changes the pixel count. Resampled mode may change it, so there the same ruler stays
// editable.
TEST(SizeFields, WhatEachModeShows) {
  const struct {
    int32_t mode, ruler;
    bool sizes, resolution, editable;
  } cases[] = {
      {kSizeNone, kRulerInches, false, false, true},      {kSizePixels, kRulerInches, true, false, true},
      {kSizeDocument, kRulerInches, true, true, true},    {kSizeDocument, kRulerPixels, true, true, false},
      {kSizeResampled, kRulerPixels, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ruler " << c.ruler);
    const SizeFields f = Fields(c.mode, c.ruler);
    EXPECT_EQ(f.ShowsWidthAndHeight(), c.sizes);
    EXPECT_EQ(f.ShowsResolution(), c.resolution);
    EXPECT_EQ(f.WidthAndHeightEditable(), c.editable);
  }
  EXPECT_EQ(Fields(kSizePixels, kRulerInches).WidthText(), "3000") << "the pixel mode shows pixels whatever the ruler";
}

TEST(SizeFields, ChangingModeResetsTheResolutionOnlyWhenTheModeChanges) {
  SizeFields f = Fields(kSizeResampled, kRulerInches);
  ASSERT_TRUE(f.EditResolution("150"));
  EXPECT_FALSE(f.SetMode(kSizeResampled)) << "same mode: values and texts stay";
  EXPECT_EQ(f.ResolutionText(), "150");
  EXPECT_TRUE(f.SetMode(kSizePixels));
  // A real change of mode drops the edited 150 and returns to the document's 300.
  EXPECT_EQ(f.ResolutionText(), "300");

  SizeFields g = Fields(kSizeResampled, kRulerInches);
  ASSERT_TRUE(g.EditWidth("5"));  // 360 points
  EXPECT_TRUE(g.SetMode(kSizeDocument));
  // The edited width survives the change and the resolution is worked out from it: 3000 pixels
  // over 5 inches is 600 ppi.
  EXPECT_EQ(g.ResolutionText(), "600") << "the pixel count of the document kept";
  EXPECT_EQ(g.WidthText(), "5");
  EXPECT_EQ(Fields(kSizeNone, kRulerInches).BuildResizeSpec(), std::nullopt);
}

// An edit counts only if it changes something: 10 inches is the document's own width, so there is
// still no spec. A height of 4 inches is 4 * 72 = 288 points, and the spec carries it alone
// because it was the latest edit.
TEST(SizeFields, DocumentModeWithoutAnEditIsTheDocumentsResolution) {
  SizeFields f = Fields(kSizeDocument, kRulerInches);
  EXPECT_EQ(f.BuildResizeSpec(), std::nullopt);
  ASSERT_TRUE(f.EditWidth("10"));  // the document's own width
  EXPECT_EQ(f.BuildResizeSpec(), std::nullopt);
  ASSERT_TRUE(f.EditHeight("4"));
  EXPECT_EQ(f.BuildResizeSpec(), Spec(0, 0, 0, 288, 0, false));
}

TEST(EffectMessage, TokensDescribeTheDocumentInTheRulerUnit) {
  EXPECT_EQ(ExpandDescription("Soften<Return><PixelSize>", kWidth, kHeight, kResolution, kRulerInches),
            "Soften\n3000 x 2000 pixels");
  // Sizes are converted from points: 720 / 72 * 2.54 is 25.40 cm, and 720 / 12 is 60 picas. The
  // percent ruler falls back to inches, and an unknown unit gives an empty size while the rest of
  // the text is still expanded.
  const struct {
    int32_t ruler;
    const char* size;
  } cases[] = {
      {kRulerPixels, "3000 pixels x 2000 pixels"}, {kRulerCentimetres, "25.40 cm. x 16.93 cm."},
      {kRulerMillimetres, "254.00 mm. x 169.33 mm."}, {kRulerPoints, "720.00 points x 480.00 points"},
      {kRulerPicas, "60.00 picas x 40.00 picas"},  {kRulerInches, "10.00 in. x 6.67 in."},
      {kRulerPercent, "10.00 in. x 6.67 in."},     {0, ""},
  };
  // The size token appears twice, so replacing just the first occurrence would fail.
  for (const auto& c : cases)
    EXPECT_EQ(ExpandDescription("<Size>, <Size> at <Resolution>", kWidth, kHeight, kResolution, c.ruler),
              std::string(c.size) + ", " + c.size + " at 300.00 ppi")
        << c.ruler;
  // A null description is allowed and gives an empty text.
  EXPECT_EQ(ExpandDescription(nullptr, kWidth, kHeight, kResolution, kRulerInches), "");
  // Tokens are matched with exact case and need their closing bracket; anything else stays in the
  // text as it is.
  EXPECT_EQ(ExpandDescription("<size> <Return", kWidth, kHeight, kResolution, kRulerInches), "<size> <Return");
}

// The first match wins even if a later entry fits exactly: "FINISH" picks index 1, not 2. The
// whole name has to match, so "Fin" is passed over for "finish". An unknown or empty name falls
// back to 0, and an empty list gives -1 because there is nothing to select.
TEST(ChoiceReselection, FirstMatchRegardlessOfCaseElseTheFirst) {
  const std::vector<std::string> entries = {"Basic", "Finish", "FINISH"};
  EXPECT_EQ(ReselectIndex(entries, "finish"), 1);
  EXPECT_EQ(ReselectIndex(entries, "FINISH"), 1);
  EXPECT_EQ(ReselectIndex(entries, "Gone"), 0);
  EXPECT_EQ(ReselectIndex(entries, ""), 0);
  EXPECT_EQ(ReselectIndex({}, "Basic"), -1);
  EXPECT_EQ(ReselectIndex({"Fin", "Finish"}, "finish"), 1);
}

TEST(BatchLabel, NamesComeBackFromTheRowsLabel) {
  // Every character of the second argument is a separator, and the third limits the number of
  // names, so the size and mask notes after the tab are left out.
  EXPECT_EQ(SplitLabel("Tessela Core 2\nBasic\nSoften\t(W=5 in res=300)(Show)", "\n\t", 3),
            (std::vector<std::string>{"Tessela Core 2", "Basic", "Soften"}));
  // Runs of separators produce no empty names, and "D" is dropped because three names have been
  // found.
  EXPECT_EQ(SplitLabel("\n\nA\n\nB\tC\t\tD", "\n\t", 3), (std::vector<std::string>{"A", "B", "C"}));
  // With the line feed as the only separator, the tab and the note remain part of the third name,
  // so a caller who wants the bare effect name must pass both characters.
  EXPECT_EQ(SplitLabel("A\nB\nC\t(Hide)", "\n", 3), (std::vector<std::string>{"A", "B", "C\t(Hide)"}));
  EXPECT_EQ(SplitLabel("", "\n", 3), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnex
