// The tessela program as its user meets it: help and version, usage errors, the
// bash completion, replaying one action of several or checking a file without an
// image, and errors said once, in words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
using ::testing::HasSubstr;
using ::testing::Not;
using tessela::testing::Outcome;

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessela-program-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  Outcome Tessela(const std::vector<std::string>& args) {
    return tessela::testing::RunProgram(std::string(TESSELA_PLUGIN_DIR) + "/tessela", args, dir_);
  }
  // With the host's report of plug-ins the fixture folder cannot load left out.
  Outcome Quiet(std::vector<std::string> args) {
    args.push_back("--quiet");
    return Tessela(args);
  }

  // A small RGB picture with a ramp, so that effects change it.
  std::string Picture(const std::string& name) {
    hostapp::DocState state;
    state.width = 20;
    state.height = 14;
    state.resolution = 150;
    hostapp::Layer layer = hostapp::MakeLayer(state, 1, "Background", true);
    hostapp::Raster& pixels = hostapp::Unshare(layer.pixels);
    for (int y = 0; y < state.height; ++y)
      for (int x = 0; x < state.width; ++x)
        for (int c = 0; c < pixels.channels(); ++c) pixels.set(x, y, c, static_cast<uint32_t>((x * 9 + y * 5 + c * 60) % 256));
    state.layers.push_back(std::move(layer));
    hostapp::WriteImageFile(File(name), state, nullptr, {});
    return File(name);
  }

  // Compiles set text into an action file.
  std::string ActionFile(const std::string& name, const std::string& text) {
    std::ofstream(File(name + ".txt")) << text;
    const Outcome r = Tessela({"set-file", "compile", File(name + ".txt"), "-o", File(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return File(name);
  }

  fs::path dir_;
};

TEST_F(Program, VersionAndHelpOfEveryCommandWithItsOptionsAndExamples) {
  const Outcome version = Tessela({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("tessela [0-9]+\\.[0-9]+\\.[0-9]+\n"));

  const Outcome all = Tessela({"help"});
  EXPECT_EQ(all.status, 0);
  struct Case {
    const char* command;
    std::vector<const char*> mentions;  // options and words its help must show
  };
  const std::vector<Case> cases = {
      {"run", {"--module", "--effect-set", "--effect", "--batch", "--mask", "-o,--output", "-j,--jobs", "--setting",
               "Examples:", "exit status"}},
      {"replay", {"--action", "--all-actions", "--check", "--allow-file-steps", "Examples:"}},
      {"play", {"--event", "--descriptor", "--args", "--results", "Examples:"}},
      {"info", {"IMAGE", "--json", "Examples:"}},
      {"list", {"IMAGE", "--plugins", "Examples:"}},
      {"plugins", {"--menu"}},
      {"commands", {"EVENT"}},
      {"settings", {"--config"}},
      {"set-file", {"MODE", "-o,--output"}},
      {"completion", {"SHELL"}},
      {"compare", {"BEFORE", "AFTER", "--diff", "--split", "Examples:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_THAT(all.out, HasSubstr(std::string("  ") + c.command + " "));
    // Both spellings give the same page.
    const Outcome help = Tessela({"help", c.command});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(Tessela({c.command, "--help"}).out, help.out);
    EXPECT_THAT(help.out, HasSubstr(std::string("Usage: tessela ") + c.command));
    for (const char* m : c.mentions) EXPECT_THAT(help.out, HasSubstr(m));
    // Wrapped for a terminal.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  const Outcome unknown = Tessela({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("no command \"frobnicate\""));
}

// A usage error is one line on stderr naming what is wrong, exit status 2, and no
// file is written.
TEST_F(Program, UsageErrorsExitTwoWithOneLineInWords) {
  const std::string in = Picture("in.png"), out = File("out.png");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"play", in, "-o", out, "--event", "FltI", "--bogus"}, "--bogus"},
      {{"play", in, "-o", out, "--event"}, "--event"},
      {{"play", in, "-o", out, "--event", "FltI", "-j", "0"}, "not a number of files from 1 to 256"},
      {{"play", in, "-o", out, "--event", "FltI", "--jobs=many"}, "'many'"},
      {{"play", in, "-o", out, "--event", "FltI", "--format", "bmp"}, "'bmp' (png, tif, jpg or psd)"},
      {{"play", in, "-o", out, "--descriptor", "x.json", "--event", "FltI"}, "must follow the --event"},
      {{"play", in, "-o", out}, "no event"},
      {{"run", "--module", "M", "--effect-set", "S", "--effect", "E", "--mask", "both", in, "-o", out}, "--mask"},
      {{"info"}, "IMAGE"},
      {{"info", in, "--setting", "noequals"}, "KEY=VALUE"},
      {{"replay"}, "FILE"},
      {{"set-file", "explode", "x"}, "MODE"},
      {{"completion", "fish"}, "fish"},
  };
  for (const Case& c : cases) {
    const Outcome r = Tessela(c.args);
    SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The completion script comes from the same declaration as the parser: it offers
// the commands, each command's own options, and the values of an option with a
// fixed set.
TEST_F(Program, BashCompletionOffersCommandsOptionsAndValues) {
  const Outcome script = Tessela({"completion", "bash"});
  ASSERT_EQ(script.status, 0) << script.err;
  std::ofstream(File("completion.bash")) << script.out;
  struct Case {
    std::vector<std::string> words;  // the command line up to the word being completed
    std::vector<std::string> offered, notOffered;
  };
  const std::vector<Case> cases = {
      {{"tessela", "re"}, {"replay"}, {"run"}},
      {{"tessela", "replay", "--a"}, {"--action", "--all-actions", "--allow-file-steps"}, {"--args"}},
      {{"tessela", "play", "--for"}, {"--format"}, {}},
      {{"tessela", "run", "--mask", ""}, {"show", "hide"}, {"--merge"}},
      {{"tessela", "run", "--format", "t"}, {"tif"}, {"png"}},
      {{"tessela", "help", "se"}, {"set-file", "settings"}, {"run"}},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += " " + tessela::testing::Quote(w);
    const std::string command = "source " + tessela::testing::Quote(File("completion.bash")) + "; COMP_WORDS=(" +
                                words + "); COMP_CWORD=" + std::to_string(c.words.size() - 1) +
                                "; _tessela; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const Outcome r = tessela::testing::RunProgram("bash", {"-c", command}, dir_);
    SCOPED_TRACE(words);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& o : c.offered) EXPECT_THAT(r.out, HasSubstr(o + "\n"));
    for (const std::string& o : c.notOffered) EXPECT_THAT(r.out, Not(HasSubstr(o + "\n")));
  }
}

const char* const kLooks = R"(set "Looks" {
  effect "Invert" { command 'Invr' { title "Invert" } }
  effect "Blur" { command 'GsnB' { title "Gaussian Blur" descriptor "" 'GsnB' { 'Rds ' UntF '#Pxl' 3 } } }
})";

TEST_F(Program, ReplayPlaysTheNamedActionAndRefusesToGuessAmongSeveral) {
  const std::string in = Picture("in.png"), actions = ActionFile("looks.atn", kLooks);
  const auto play = [&](const std::string& out, std::vector<std::string> args) {
    args.insert(args.begin(), {"replay", actions, in, "-o", File(out)});
    return Quiet(args);
  };
  // Several actions and none named: refused, with the names to choose from.
  Outcome r = play("guess.png", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("\"Invert\", \"Blur\""));
  EXPECT_THAT(r.err, HasSubstr("--action"));
  EXPECT_FALSE(fs::exists(File("guess.png")));
  r = play("none.png", {"--action", "Sharpen"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("no action \"Sharpen\""));

  // Each named action is what the same step played directly gives; all of them in a
  // row is both.
  ASSERT_EQ(play("invert.png", {"--action", "Invert"}).status, 0);
  ASSERT_EQ(play("both.png", {"--all-actions"}).status, 0);
  ASSERT_EQ(play("named-both.png", {"--action", "Invert", "--action", "Blur"}).status, 0);
  ASSERT_EQ(Quiet({"play", in, "-o", File("direct.png"), "--event", "Invr"}).status, 0);
  ASSERT_EQ(Quiet({"play", in, "-o", File("direct-both.png"), "--event", "Invr", "--event", "GsnB", "--args",
                   R"({"Rds ": {"unit": "#Pxl", "value": 3}})"})
                .status,
            0);
  const auto pixels = [&](const std::string& name) {
    return tessela::testing::ReadText(File(name));
  };
  EXPECT_EQ(pixels("invert.png"), pixels("direct.png"));
  EXPECT_EQ(pixels("both.png"), pixels("direct-both.png"));
  EXPECT_EQ(pixels("named-both.png"), pixels("direct-both.png"));
  EXPECT_NE(pixels("invert.png"), pixels("both.png"));
}

TEST_F(Program, ReplayCheckNamesEveryStepTheHostCannotPlayWithoutAnImage) {
  const std::string actions = ActionFile("mixed.atn", R"(set "Mixed" {
  effect "Good" { command 'Invr' { title "Invert" } }
  effect "Bad" {
    command 'Invr' { title "Invert" }
    command 'Zzzz' { title "Mystery" }
    command 'GsnB' { title "Gaussian Blur" descriptor "" 'GsnB' { 'Rds ' UntF '#Pxl' 9999 } }
    command 'Mk  ' { title "Make" descriptor "" 'Mk  ' {
      'null' obj { Clss 'AdjL' } 'Usng' Objc "" 'AdjL' { 'Type' Objc "" 'Xyzw' { } } } }
    command 'Zzzz' { title "Switched off" enabled false }
    command 'save' { title "Save" }
  }
})");
  const auto entries = [&] { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); };
  const auto before = entries();
  Outcome r = Quiet({"replay", actions, "--check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "Bad, step 2 of 6 (Mystery): no plug-in or built-in command plays the event 'Zzzz'\n"
            "Bad, step 3 of 6 (Gaussian Blur): Gaussian Blur: 'Rds ' (radius) = 9999 is outside 0.1 to 250\n"
            "Bad, step 4 of 6 (Make): Make: adjustment layers of kind 'Xyzw' are not supported\n");
  EXPECT_THAT(r.err, HasSubstr("3 of 6 steps cannot be played"));
  EXPECT_EQ(entries(), before) << "--check wrote a file";
  // Words, never bare codes.
  EXPECT_THAT(r.out, Not(HasSubstr("-25920")));
  EXPECT_THAT(r.out, Not(HasSubstr("!Evt")));

  r = Quiet({"replay", actions, "--check", "--action", "Good"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Images and --check do not go together: it touches none.
  r = Quiet({"replay", actions, "--check", File("in.png"), "-o", File("out.png")});
  EXPECT_EQ(r.status, 2);
}

// A failure is said once, on one line, with the code by name: a silent run's own log
// line is not printed beside the command's.
TEST_F(Program, EachFailureIsOneLineWithTheCodeInWords) {
  const std::string in = Picture("in.png");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "No Such Effect", in, "-o",
        File("run.png")},
       "has no effect \"No Such Effect\""},
      {{"play", in, "-o", File("play.png"), "--event", "Zzzz"}, "'!Evt' (unknown command)"},
      {{"play", in, "-o", File("play.png"), "--event", "GsnB", "--args", R"({"Rds ": 900})"}, "bad parameter"},
  };
  for (const Case& c : cases) {
    const Outcome r = Quiet(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_THAT(r.err, Not(::testing::ContainsRegex("[0-9]{4}/[0-9]{2}/[0-9]{2}"))) << "a time-stamped log line";
    EXPECT_THAT(r.err, Not(::testing::ContainsRegex("with (code )?[0-9]{5,}"))) << "a code as a bare number";
  }
}

// An EXIF block in TIFF form: orientation 6 (rotated) and a resolution of 150 dpi.
std::shared_ptr<const std::vector<uint8_t>> Exif() {
  const std::vector<uint8_t> bytes = {
      'M', 'M', 0, 42, 0, 0, 0, 8,  // header, first directory at 8
      0, 4,                         // four entries
      0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,    // Orientation, short: 6
      0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 62,   // XResolution, rational at 62
      0x01, 0x1B, 0, 5, 0, 0, 0, 1, 0, 0, 0, 62,   // YResolution, the same
      0x01, 0x28, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0,    // ResolutionUnit: inches
      0, 0, 0, 0,                                  // no next directory
      0, 0, 0, 150, 0, 0, 0, 1,                    // 150/1
  };
  return std::make_shared<const std::vector<uint8_t>>(bytes);
}

bool HasOrientationSix(const tessela::hostapp::SharedBytes& exif) {
  if (!exif) return false;
  const std::vector<uint8_t> big = {0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6}, little = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0};
  return std::search(exif->begin(), exif->end(), big.begin(), big.end()) != exif->end() ||
         std::search(exif->begin(), exif->end(), little.begin(), little.end()) != exif->end();
}

// Every result of a folder keeps its input's colour profile, EXIF (orientation and
// resolution), resolution and depth unless told otherwise; --strip and --keep choose
// the metadata, --depth the bits, --jpeg-quality the size of a JPEG.
TEST_F(Program, ResultsKeepTheirMetadataAndDepthUnlessToldOtherwise) {
  // A profile as the host embeds it, taken from a conversion.
  const std::string base = Picture("base.png");
  ASSERT_EQ(Quiet({"play", base, "-o", File("profiled.png"), "--event", "convertToProfile", "--args",
                   R"({"profile": "sRGB IEC61966-2.1"})"})
                .status,
            0);
  const hostapp::IccProfile profile = hostapp::ReadImageFile(File("profiled.png")).state.profile;
  ASSERT_FALSE(profile.empty());

  struct Input {
    const char* name;
    int depth;
  };
  const std::vector<Input> inputs = {{"a.png", 8}, {"b16.png", 16}, {"c16.tif", 16}, {"d.jpg", 8}, {"e.psd", 8}};
  fs::create_directories(dir_ / "in");
  for (const Input& in : inputs) {
    hostapp::DocState state = hostapp::ReadImageFile(base).state;
    state.profile = profile;
    state.resolution = 150;
    if (in.depth == 16) {
      // Written at 16 bits by the host's own conversion.
      hostapp::WriteImageFile(File("tmp8.png"), state, nullptr, {});
      ASSERT_EQ(Quiet({"play", File("tmp8.png"), "-o", File("tmp16.png"), "--overwrite", "--depth", "16", "--event",
                       "FltI"})
                    .status,
                0);
      state = hostapp::ReadImageFile(File("tmp16.png")).state;
      ASSERT_EQ(state.depth, 16);
      state.profile = profile;
      state.resolution = 150;
    }
    hostapp::WriteImageFile((dir_ / "in" / in.name).string(), state, Exif(), {});
  }

  const auto blur = [&](const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {"play", (dir_ / "in").string(), "-o", File(out) + "/", "--event",
                                     "gaussianBlur", "--args", R"({"Rds ": 1})"};
    args.insert(args.end(), options.begin(), options.end());
    return Quiet(args);
  };
  struct Case {
    const char* out;
    std::vector<std::string> options;
    bool icc, exif;
    int depth;  // 0: the input's
  };
  const std::vector<Case> cases = {
      {"kept", {}, true, true, 0},
      {"stripped", {"--strip"}, false, false, 0},
      {"icc-only", {"--keep", "icc"}, true, false, 0},
      {"exif-only", {"--keep", "exif"}, false, true, 0},
      {"both", {"--keep", "icc,exif"}, true, true, 0},
      {"eight", {"--depth", "8"}, true, true, 8},
      {"sixteen", {"--depth", "16"}, true, true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Outcome r = blur(c.out, c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Input& in : inputs) {
      SCOPED_TRACE(in.name);
      const hostapp::ImageContent result = hostapp::ReadImageFile((dir_ / c.out / in.name).string());
      const bool jpeg = std::string(in.name).ends_with(".jpg");
      EXPECT_EQ(result.state.depth, jpeg ? 8 : c.depth != 0 ? c.depth : in.depth);
      EXPECT_DOUBLE_EQ(result.state.resolution, 150);
      EXPECT_EQ(!result.state.profile.empty(), c.icc);
      if (c.icc && !result.state.profile.empty()) {
        EXPECT_EQ(*result.state.profile.bytes, *profile.bytes);
      }
      EXPECT_EQ(HasOrientationSix(result.exif), c.exif);
    }
  }

  // The same JPEG at a low quality is smaller than at the best.
  ASSERT_EQ(blur("low", {"--jpeg-quality", "1", "--format", "jpg", "--strip"}).status, 0);
  ASSERT_EQ(blur("best", {"--jpeg-quality", "12", "--format", "jpg", "--strip"}).status, 0);
  EXPECT_LT(fs::file_size(dir_ / "low" / "a.jpg") + 100, fs::file_size(dir_ / "best" / "a.jpg"));

  // Options that contradict each other or ask for what cannot be kept.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--strip", "--keep", "icc"},
                                             std::vector<std::string>{"--keep", "gps"},
                                             std::vector<std::string>{"--depth", "12"},
                                             std::vector<std::string>{"--jpeg-quality", "13"}}) {
    const Outcome r = blur("bad", bad);
    EXPECT_EQ(r.status, 2) << bad.front() << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "bad"));
  }
}

// Two pictures that differ in one sample by a known amount: the figures say so, and
// each picture shows what it should where it should.
TEST_F(Program, CompareShowsAndMeasuresTheDifference) {
  hostapp::DocState state;
  state.width = 20;
  state.height = 14;
  hostapp::Layer layer = hostapp::MakeLayer(state, 1, "Background", true);
  hostapp::Raster& pixels = hostapp::Unshare(layer.pixels);
  for (int y = 0; y < state.height; ++y)
    for (int x = 0; x < state.width; ++x)
      for (int c = 0; c < 3; ++c) pixels.set(x, y, c, 100);
  state.layers.push_back(layer);
  hostapp::WriteImageFile(File("before.png"), state, nullptr, {});
  hostapp::Unshare(state.layers[0].pixels).set(15, 3, 0, 151);  // right half, red
  hostapp::WriteImageFile(File("after.png"), state, nullptr, {});

  Outcome r = Tessela({"compare", File("before.png"), File("after.png"), "--diff", "-o", File("diff.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "max difference: 51 of 255\nmean difference: 0.061 of 255\n");  // 51 / (20 * 14 * 3)
  const hostapp::Raster diff = hostapp::CompositeImage(hostapp::ReadImageFile(File("diff.png")).state, false);
  EXPECT_EQ(diff.at(15, 3, 0), 255u);  // the largest difference is white
  EXPECT_EQ(diff.at(15, 3, 1), 0u);
  EXPECT_EQ(diff.at(4, 3, 0), 0u);

  ASSERT_EQ(Tessela({"compare", File("before.png"), File("after.png"), "--split", "-o", File("split.png")}).status, 0);
  const hostapp::Raster split = hostapp::CompositeImage(hostapp::ReadImageFile(File("split.png")).state, false);
  EXPECT_EQ(split.at(15, 3, 0), 151u);  // the right half is AFTER's
  EXPECT_EQ(split.at(10, 3, 1), 0u);    // the line between
  EXPECT_EQ(split.at(3, 3, 0), 100u);

  ASSERT_EQ(Tessela({"compare", File("before.png"), File("after.png"), "-o", File("side.png")}).status, 0);
  const hostapp::DocState side = hostapp::ReadImageFile(File("side.png")).state;
  EXPECT_GT(side.width, 2 * state.width);
  EXPECT_GT(side.height, state.height);  // with room for the names
  const hostapp::Raster sideBySide = hostapp::CompositeImage(side, false);
  EXPECT_EQ(sideBySide.at(side.width - state.width + 15, 3, 0), 151u);  // AFTER on the right

  // A 16-bit grey picture is seen as its grey on the 8-bit scale in red, green and blue.
  hostapp::DocState grey;
  grey.width = state.width;
  grey.height = state.height;
  grey.mode = hostapp::ColorMode::Grayscale;
  grey.depth = 16;
  const uint32_t level = 12850;  // 100 of 255
  grey.layers.push_back(hostapp::MakeLayer(grey, 1, "Background", true, &level));
  hostapp::Unshare(grey.layers[0].pixels).set(15, 3, 0, 32768);
  hostapp::WriteImageFile(File("grey16.png"), grey, nullptr, {});
  r = Tessela({"compare", File("before.png"), File("grey16.png"), "--diff"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "max difference: 155 of 255\nmean difference: 0.554 of 255\n");  // 3 x 155 / (20 * 14 * 3)

  // Different sizes cannot be split or subtracted; the input is never the picture.
  hostapp::WriteImageFile(File("wider.png"), hostapp::ReadImageFile(File("side.png")).state, nullptr, {});
  r = Tessela({"compare", File("before.png"), File("wider.png"), "--diff"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("needs images of one size"));
  EXPECT_EQ(Tessela({"compare", File("before.png"), File("after.png"), "-o", File("after.png")}).status, 1);
  EXPECT_EQ(Tessela({"compare", File("before.png"), File("after.png"), "--diff", "--split"}).status, 2);
}

// A number typed without its unit for a key whose table states one (a radius in
// pixels) is taken in that unit.
TEST_F(Program, ABareNumberIsTakenInTheUnitItsKeyStates) {
  const std::string in = Picture("in.png");
  ASSERT_EQ(Quiet({"play", in, "-o", File("bare.png"), "--event", "gaussianBlur", "--args", R"({"Rds ": 2})"}).status,
            0);
  ASSERT_EQ(Quiet({"play", in, "-o", File("unit.png"), "--event", "gaussianBlur", "--args",
                   R"({"Rds ": {"unit": "#Pxl", "value": 2}})"})
                .status,
            0);
  ASSERT_EQ(Quiet({"play", in, "-o", File("half.png"), "--event", "gaussianBlur", "--args", R"({"Rds ": 2.5})"}).status,
            0);
  EXPECT_EQ(tessela::testing::ReadText(File("bare.png")), tessela::testing::ReadText(File("unit.png")));
  EXPECT_NE(tessela::testing::ReadText(File("half.png")), tessela::testing::ReadText(File("unit.png")));
}

}  // namespace
