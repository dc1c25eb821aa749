// The shipped effect libraries (Tessela Core 2, Tint 2, Acuity 2) as a user meets
// them: the built tessela program with the output folder as its plug-in folder,
// run on small generated images and on a photograph.
//
// Every effect's result is compared with a checksum stored in data/golden.txt, so
// any change to the host or to an effect that alters pixels shows in the diff. The
// comparison is exact: the checksum covers the size, the resolution and every
// sample of the composite, computed with the baseline instruction set. After an intended change, rewrite the file with
//   TESSELA_UPDATE_GOLDEN=1 test_module-libraries --gtest_filter='*Golden*'
// and review the diff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "image_checksum.h"
#include "program_run.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
using ::testing::HasSubstr;

const char* kPhoto = "/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png";
const std::string kGolden = std::string(TESSELA_TEST_DATA) + "/golden.txt";

using tessela::testing::Outcome;

// A folder of its own for whole programs: inputs, outputs, Varnex's settings.
const fs::path& WorkFolder() { return tessela::testing::ProgramWorkFolder("tessela-libraries-"); }
::testing::Environment* const kProgramEnvironment =
    ::testing::AddGlobalTestEnvironment(new tessela::testing::BaselineProgramEnvironment(WorkFolder()));

// The shipped program and plug-ins, never the test fixture's modules.
Outcome Tessela(std::vector<std::string> args) {
  args.insert(args.end(), {"--plugins", TESSELA_SHIPPED_DIR});
  return tessela::testing::RunProgram(std::string(TESSELA_SHIPPED_DIR) + "/tessela", args, WorkFolder());
}

// A small picture with what sharpening and softening act on: hard edges of several
// contrasts, fine lines, a smooth gradient and a little deterministic noise.
fs::path GeneratedImage(const std::string& name, hostapp::ColorMode mode, double resolution) {
  const fs::path path = WorkFolder() / (name + ".png");
  hostapp::DocState state;
  state.width = 96;
  state.height = 64;
  state.mode = mode;
  state.resolution = resolution;
  hostapp::Layer layer = hostapp::MakeLayer(state, 1, "Background", true);
  hostapp::Raster& pixels = hostapp::Unshare(layer.pixels);
  uint32_t noise = 12345;
  for (int y = 0; y < state.height; ++y)
    for (int x = 0; x < state.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int grain = static_cast<int>((noise >> 16) % 9) - 4;
      const bool square = x >= 20 && x < 52 && y >= 14 && y < 46;
      const bool line = x % 11 == 0 && y > 48;
      const double dx = x - 74, dy = y - 24;
      const bool disc = dx * dx + dy * dy < 144;
      for (int c = 0; c < pixels.channels(); ++c) {
        int v = 40 + x * 2 + c * 25;
        if (square) v = 200 - c * 40;
        if (disc) v = 60 + c * 70;
        if (line) v = 235;
        pixels.set(x, y, c, static_cast<uint32_t>(std::clamp(v + grain, 0, 255)));
      }
    }
  state.layers.push_back(std::move(layer));
  hostapp::WriteImageFile(path.string(), state, nullptr, {});
  return path;
}

using tessela::testing::Checksum;
using tessela::testing::Hex;
using tessela::testing::PixelSum;

struct Result {
  std::string error;     // empty when the run succeeded
  std::string checksum;  // size, resolution and pixels
  uint64_t pixels = 0;   // the pixels alone
  double resolution = 0;
  double mean = 0, deviation = 0;  // of every sample of the composite
};

Result Summary(const fs::path& file) {
  const hostapp::ImageContent content = hostapp::ReadImageFile(file.string());
  const hostapp::Raster composite = hostapp::CompositeImage(content.state, false);
  Result r;
  r.pixels = PixelSum(composite);
  r.checksum = Hex(Checksum(content.state, r.pixels));
  r.resolution = content.state.resolution;
  double sum = 0, squares = 0, n = 0;
  for (int y = 0; y < composite.height(); ++y)
    for (int x = 0; x < composite.width(); ++x)
      for (int c = 0; c < composite.channels(); ++c) {
        const double v = composite.at(x, y, c);
        sum += v;
        squares += v * v;
        n += 1;
      }
  r.mean = sum / n;
  r.deviation = std::sqrt(std::max(0.0, squares / n - r.mean * r.mean));
  return r;
}

struct Effect {
  std::string module, set, effect;
  bool operator<(const Effect& o) const {
    return std::tie(module, set, effect) < std::tie(o.module, o.set, o.effect);
  }
  std::string Label() const { return module + " / " + set + " / " + effect; }
};

// The effects `tessela list` shows for an image, in its order.
std::vector<Effect> Listed(const fs::path& image, std::string* text = nullptr) {
  const Outcome list = Tessela({"list", image.string()});
  EXPECT_EQ(list.status, 0) << list.err;
  if (text) *text = list.out;
  std::vector<Effect> effects;
  static const std::regex module("^Module \"(.*)\" \\(kind \\d+\\)$"), set("^  Set \"(.*)\"$"),
      effect("^    Effect \"(.*)\": .*$");
  std::string line, m, s;
  std::istringstream in(list.out);
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_match(line, match, module)) {
      m = match[1];
    } else if (std::regex_match(line, match, set)) {
      s = match[1];
    } else if (std::regex_match(line, match, effect)) {
      effects.push_back({m, s, match[1]});
    }
  }
  return effects;
}

Result RunEffect(const Effect& e, const fs::path& image, const std::string& output) {
  const fs::path out = WorkFolder() / output;
  fs::remove(out);
  const Outcome run = Tessela({"run", "--module", e.module, "--effect-set", e.set, "--effect", e.effect,
                               image.string(), "-o", out.string()});
  if (run.status != 0) {
    Result failed;
    failed.error = "exit " + std::to_string(run.status) + ": " + run.err;
    return failed;
  }
  return Summary(out);
}

// The images every effect runs on, by the name the golden file uses.
struct Image {
  std::string name;
  fs::path path;
};
const std::vector<Image>& Images() {
  static const std::vector<Image> images = [] {
    std::vector<Image> list = {
        {"generated-rgb", GeneratedImage("generated-rgb", hostapp::ColorMode::RGB, 300)},
        {"generated-gray", GeneratedImage("generated-gray", hostapp::ColorMode::Grayscale, 300)},
        {"generated-scan", GeneratedImage("generated-scan", hostapp::ColorMode::RGB, 2400)},
    };
    if (fs::exists(kPhoto)) list.push_back({"photo", kPhoto});
    return list;
  }();
  return images;
}

// Each listed effect run once per image, shared by the tests below.
struct Runs {
  Result input;
  std::vector<std::pair<Effect, Result>> results;
};
const Runs& RunsFor(const Image& image) {
  static std::map<std::string, Runs> cache;
  auto found = cache.find(image.name);
  if (found != cache.end()) return found->second;
  Runs runs;
  runs.input = Summary(image.path);
  int n = 0;
  for (const Effect& e : Listed(image.path))
    runs.results.push_back({e, RunEffect(e, image.path, image.name + "-" + std::to_string(n++) + ".png")});
  return cache[image.name] = std::move(runs);
}

bool SkipsPhoto() { return !fs::exists(kPhoto); }

// Without the photograph installed, its entries are left out of the comparison.
TEST(ShippedLibraries, EveryEffectMatchesItsGoldenChecksum) {
  std::map<std::string, std::string> golden;
  {
    std::ifstream in(kGolden);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.rfind('\t');
      ASSERT_NE(tab, std::string::npos) << "golden line without a checksum: " << line;
      golden[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  std::map<std::string, std::string> now;
  for (const Image& image : Images())
    for (const auto& [effect, result] : RunsFor(image).results)
      now[image.name + "\t" + effect.Label()] = result.error.empty() ? result.checksum : "failed";

  if (std::getenv("TESSELA_UPDATE_GOLDEN")) {
    if (SkipsPhoto()) GTEST_SKIP() << "the golden file is written with the photograph only: " << kPhoto;
    std::ofstream out(kGolden);
    out << "# image\tmodule / set / effect\tchecksum of size, resolution and pixels (module-libraries test)\n";
    for (const auto& [key, sum] : now) out << key << "\t" << sum << "\n";
    GTEST_SKIP() << "wrote " << kGolden;
  }
  ASSERT_FALSE(golden.empty()) << "no golden checksums in " << kGolden;
  for (const auto& [key, sum] : now) {
    auto g = golden.find(key);
    if (g == golden.end()) {
      ADD_FAILURE() << "no golden checksum for " << key;
    } else {
      EXPECT_EQ(sum, g->second) << key;
    }
  }
  for (const auto& [key, sum] : golden) {
    if (SkipsPhoto() && key.rfind("photo\t", 0) == 0) continue;
    EXPECT_TRUE(now.count(key)) << "the golden file names an effect no longer listed: " << key;
  }
}

// Resolution-only effects keep every pixel and change the resolution; the painting
// effect's layer is hidden by its mask until the user paints, so its composite is
// the input's (its layer is checked below). Every other effect changes the pixels,
// and no two give the same ones.
bool KeepsPixels(const Effect& e) { return e.set == "Resolution" || e.effect == "Sharpen by Painting"; }

TEST(ShippedLibraries, EveryEffectChangesTheImageAndNoTwoGiveTheSamePixels) {
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.name);
    const Runs& runs = RunsFor(image);
    ASSERT_FALSE(runs.results.empty());
    std::map<uint64_t, std::string> seen;
    for (const auto& [effect, result] : runs.results) {
      SCOPED_TRACE(effect.Label());
      if (!result.error.empty()) {
        ADD_FAILURE() << result.error;
        continue;
      }
      if (KeepsPixels(effect)) {
        EXPECT_EQ(result.pixels, runs.input.pixels);
        if (effect.set == "Resolution") {
          EXPECT_NE(result.resolution, runs.input.resolution);
        }
        continue;
      }
      EXPECT_NE(result.pixels, runs.input.pixels) << "the effect changed nothing";
      auto [it, fresh] = seen.emplace(result.pixels, effect.Label());
      EXPECT_TRUE(fresh) << "the same pixels as " << it->second;
    }
  }
}

// Sharpening and softening keep the picture: none turns it grey or flat (as a high
// pass left in normal mode would) or moves its overall level. The finishing
// touches (glow, vignette, border) and Tint's effects change the tone on purpose
// and are left out.
TEST(ShippedLibraries, NoSharpeningEffectTurnsThePhotographGreyOrMovesItsLevel) {
  if (SkipsPhoto()) GTEST_SKIP() << "sample photograph not installed: " << kPhoto;
  const Runs& runs = RunsFor(Images().back());
  for (const auto& [effect, result] : runs.results) {
    SCOPED_TRACE(effect.Label());
    if (!result.error.empty() || effect.set == "Finishing Touches" || effect.module == "Tessela Tint 2")
      continue;  // failures: reported above
    EXPECT_NEAR(result.mean, runs.input.mean, 0.05 * runs.input.mean);
    EXPECT_GT(result.deviation, 0.95 * runs.input.deviation) << "the picture lost its contrast";
  }
}

TEST(ShippedLibraries, SharpenByPaintingLeavesASharpenedLayerUnderAHidingMask) {
  const fs::path image = Images()[0].path, out = WorkFolder() / "painting.psd";
  const Outcome run = Tessela({"run", "--module", "Tessela Acuity Studio 2", "--effect-set", "Studio", "--effect",
                               "Sharpen by Painting", image.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const hostapp::ImageContent content = hostapp::ReadImageFile(out.string());
  ASSERT_EQ(content.state.layers.size(), 2u);
  const hostapp::Layer& top = content.state.layers.back();
  EXPECT_EQ(top.name, "Sharpen by Painting");
  ASSERT_TRUE(top.mask);
  for (int y = 0; y < top.mask->height(); ++y)
    for (int x = 0; x < top.mask->width(); ++x) ASSERT_EQ(top.mask->at(x, y, 0), 0u) << x << "," << y;
  EXPECT_NE(PixelSum(*top.pixels), PixelSum(*content.state.layers.front().pixels)) << "the layer is not sharpened";
}

// The output sharpening of Acuity Final comes in one variant per resolution band;
// at every resolution exactly one of each effect is listed, and it is the band's:
// its result equals the band's unsharp mask played directly.
TEST(ShippedLibraries, BandedOutputEffectsResolveToTheBandOfTheResolution) {
  struct Band {
    double resolution;
    double glossyAmount, glossyRadius, screenAmount, screenRadius;
  };
  const Band bands[] = {
      {150, 110, 0.6, 80, 0.3}, {210, 110, 0.6, 80, 0.3}, {240, 130, 0.8, 85, 0.35}, {270, 130, 0.8, 85, 0.35},
      {300, 150, 1.0, 90, 0.4},  {360, 170, 1.3, 100, 0.5}, {480, 170, 1.3, 100, 0.5}, {600, 190, 1.8, 110, 0.6},
  };
  for (const Band& band : bands) {
    SCOPED_TRACE(band.resolution);
    const std::string name = "band-" + std::to_string(static_cast<int>(band.resolution));
    const fs::path image = GeneratedImage(name, hostapp::ColorMode::RGB, band.resolution);
    std::map<std::string, int> count;
    for (const Effect& e : Listed(image))
      if (e.module == "Tessela Acuity Final 2") ++count[e.set + " / " + e.effect];
    EXPECT_EQ(count, (std::map<std::string, int>{
                         {"Output / Inkjet Glossy", 1}, {"Output / Inkjet Matte", 1}, {"Output / Screen", 1}}));

    struct Played {
      const char* effect;
      double amount, radius;
      int threshold;
    };
    for (const Played& p : {Played{"Inkjet Glossy", band.glossyAmount, band.glossyRadius, 1},
                            Played{"Screen", band.screenAmount, band.screenRadius, 0}}) {
      SCOPED_TRACE(p.effect);
      const Result viaEffect = RunEffect({"Tessela Acuity Final 2", "Output", p.effect}, image, name + "-effect.png");
      ASSERT_TRUE(viaEffect.error.empty()) << viaEffect.error;
      const fs::path direct = WorkFolder() / (name + "-direct.png");
      fs::remove(direct);  // the other effect's, which the program keeps without --overwrite
      char args[200];
      std::snprintf(args, sizeof args,
                    R"({"Amnt":{"unit":"#Prc","value":%g},"Rds ":{"unit":"#Pxl","value":%g},"Thsh":%d})", p.amount,
                    p.radius, p.threshold);
      const Outcome play = Tessela({"play", image.string(), "-o", direct.string(), "--event", "unsharpMask", "--args", args});
      ASSERT_EQ(play.status, 0) << play.err;
      EXPECT_EQ(viaEffect.pixels, Summary(direct).pixels) << "not the variant of this band";
    }
  }
}

// Tint offers what each mode can take: colour and hue-mixed grey for RGB documents;
// for grayscale ones the curves, and toning that converts to RGB first. An effect
// of the other mode's variant would fail or do nothing there.
TEST(ShippedLibraries, TintListsTheVariantOfTheDocumentsMode) {
  const std::map<std::string, std::vector<std::string>> rgb = {
      {"Tone", {"Auto Balance", "Auto Contrast", "Contrast Boost", "Open Shadows"}},
      {"Colour",
       {"Cool Down", "Photo Filter, Deep Blue", "Photo Filter, Golden Hour", "Photo Filter, Green",
        "Remove Colour Cast", "Saturation", "Warm Up"}},
      {"Black and White", {"High Contrast", "Neutral", "Sepia", "Warm"}},
  };
  const std::map<std::string, std::vector<std::string>> gray = {
      {"Tone", {"Auto Contrast", "Contrast Boost", "Open Shadows"}},
      {"Black and White", {"High Contrast", "Sepia", "Warm"}},
  };
  for (const auto& [image, expected] : {std::pair{Images()[0], rgb}, std::pair{Images()[1], gray}}) {
    SCOPED_TRACE(image.name);
    std::map<std::string, std::vector<std::string>> listed;
    for (const Effect& e : Listed(image.path))
      if (e.module == "Tessela Tint 2") listed[e.set].push_back(e.effect);
    for (auto& [set, effects] : listed) std::sort(effects.begin(), effects.end());
    EXPECT_EQ(listed, expected);
  }
}

// Toning a grayscale document needs colour: Warm and Sepia convert it to RGB and
// tint the grey (warm: red above blue in the midtones), while the curves keep it
// grayscale.
TEST(ShippedLibraries, TintTonesGrayscaleDocumentsInRgbAndKeepsTheirCurvesGray) {
  struct Case {
    const char* set;
    const char* effect;
    hostapp::ColorMode mode;
  };
  const Case cases[] = {
      {"Black and White", "Warm", hostapp::ColorMode::RGB},
      {"Black and White", "Sepia", hostapp::ColorMode::RGB},
      {"Black and White", "High Contrast", hostapp::ColorMode::Grayscale},
      {"Tone", "Open Shadows", hostapp::ColorMode::Grayscale},
      {"Tone", "Auto Contrast", hostapp::ColorMode::Grayscale},
  };
  const fs::path image = Images()[1].path, out = WorkFolder() / "tint-gray.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " / " + c.effect);
    fs::remove(out);
    const Outcome run = Tessela({"run", "--module", "Tessela Tint 2", "--effect-set", c.set, "--effect", c.effect,
                                 image.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const hostapp::ImageContent content = hostapp::ReadImageFile(out.string());
    ASSERT_EQ(content.state.mode, c.mode);
    if (c.mode != hostapp::ColorMode::RGB) continue;
    const hostapp::Raster r = hostapp::CompositeImage(content.state, false);
    double redOverBlue = 0;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) redOverBlue += double(r.at(x, y, 0)) - double(r.at(x, y, 2));
    EXPECT_GT(redOverBlue / (r.width() * r.height()), 3.0) << "the grey was not toned warm";
  }
}

// The identity and descriptions travel with the data: the list shows each module's
// help path, the guide is installed there with every file it names, and every
// effect has a description.
TEST(ShippedLibraries, EveryEffectHasADescriptionAndEveryModuleItsInstalledGuide) {
  std::string text;
  const std::vector<Effect> effects = Listed(Images()[0].path, &text);
  for (const char* help :
       {"Tessela/Help/Tessela Core 2.html", "Tessela/Help/Tessela Tint 2.html", "Tessela/Help/Tessela Acuity 2.html"}) {
    SCOPED_TRACE(help);
    EXPECT_THAT(text, HasSubstr(std::string("help: ") + help));
    const fs::path guide = fs::path(TESSELA_SHIPPED_DIR) / help;
    const std::string html = tessela::testing::ReadText(guide);
    ASSERT_FALSE(html.empty()) << "no guide at " << guide;
    static const std::regex link("(src|href)=\"([^\"#:]+)\"");
    int named = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it, ++named)
      EXPECT_TRUE(fs::exists(guide.parent_path() / (*it)[2].str())) << (*it)[2].str();
    EXPECT_GE(named, 2) << "the guide names no stylesheet or picture";
  }
  std::istringstream in(text);
  std::string line, previous;
  int described = 0, listed = 0;
  while (std::getline(in, line)) {
    if (previous.rfind("    Effect \"", 0) == 0) {
      ++listed;
      if (line.rfind("      ", 0) == 0 && line.size() > 6) ++described;
      else ADD_FAILURE() << "no description under " << previous;
    }
    previous = line;
  }
  EXPECT_EQ(listed, static_cast<int>(effects.size()));
  EXPECT_EQ(described, listed);
}

// The contact-sheet tool lays images out in a grid of labelled cells; a label's
// ink is dark on the light sheet, and a bad option is refused in words.
TEST(ContactSheet, LaysOutLabelledCellsAndRefusesBadOptions) {
  const std::string tool = std::string(TESSELA_SHIPPED_DIR) + "/tessela-contactsheet";
  const fs::path image = Images()[0].path, sheet = WorkFolder() / "sheet.png";
  const Outcome made = tessela::testing::RunProgram(
      tool, {sheet.string(), "--columns", "2", "--cell", "96", "first", image.string(), "second", image.string(),
             "third", image.string()},
      WorkFolder());
  ASSERT_EQ(made.status, 0) << made.err;
  const hostapp::ImageContent content = hostapp::ReadImageFile(sheet.string());
  const int cellHeight = 96 * 2 / 3 + 14;
  EXPECT_EQ(content.state.width, 8 + 2 * (96 + 8));
  EXPECT_EQ(content.state.height, 8 + 2 * (cellHeight + 8));
  const hostapp::Raster r = hostapp::CompositeImage(content.state, false);
  int ink = 0, unusedCell = 0;
  for (int y = 8 + 64; y < 8 + cellHeight; ++y)
    for (int x = 8; x < 8 + 96; ++x) ink += r.at(x, y, 0) < 100 ? 1 : 0;
  for (int y = 8 + cellHeight + 8; y < r.height() - 8; ++y)
    for (int x = 8 + 96 + 8; x < r.width() - 8; ++x) unusedCell += r.at(x, y, 0) < 200 ? 1 : 0;
  EXPECT_GT(ink, 20) << "no label under the first cell";
  EXPECT_EQ(unusedCell, 0) << "the fourth cell holds no image and stays blank";

  const Outcome bad = tessela::testing::RunProgram(tool, {sheet.string(), "--columns", "many", "a", image.string()},
                                                   WorkFolder());
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("--columns must be a whole number"));
  const Outcome missing = tessela::testing::RunProgram(
      tool, {(WorkFolder() / "never.png").string(), "a", (WorkFolder() / "no-such.png").string()}, WorkFolder());
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("no-such.png"));
  EXPECT_FALSE(fs::exists(WorkFolder() / "never.png"));
}

}  // namespace
