// Action files in the style users record and share (data/*.txt, compiled to the
// committed data/*.atn), replayed by the built tessela program on real photographs.
//
// Each action's result is compared with a checksum stored in data/golden.txt: the
// size, the resolution and every sample of the composite, computed with the baseline
// instruction set so that it holds on any x86-64 machine. After an intended change,
// rewrite the file with
//   TESSELA_UPDATE_GOLDEN=1 test_actions --gtest_filter='*Golden*'
// and review the diff. After editing a text, compile it again with
//   tessela set-file compile data/NAME.txt -o data/NAME.atn
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "image_checksum.h"
#include "program_run.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
using tessela::testing::Outcome;
using tessela::testing::ReadText;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kData = TESSELA_TEST_DATA;
const fs::path kPhotos = "/usr/share/libjxl-testdata/external/wesaturate/500px";
const fs::path kCliff = kPhotos / "cvo9xd_keong_macan_srgb8.png";
const fs::path kTulips = kPhotos / "tmshre_riaphotographs_srgb8.png";

// A folder of its own for whole programs: inputs, outputs, Varnex's settings.
const fs::path& WorkFolder() { return tessela::testing::ProgramWorkFolder("tessela-actions-"); }
::testing::Environment* const kProgramEnvironment =
    ::testing::AddGlobalTestEnvironment(new tessela::testing::BaselineProgramEnvironment(WorkFolder()));

// The built program with the test's own plug-in folder (a module with Stop steps).
Outcome Tessela(std::vector<std::string> args) {
  args.insert(args.end(), {"--plugins", TESSELA_ACTIONS_PLUGIN_DIR});
  return tessela::testing::RunProgram(TESSELA_PROGRAM, args, WorkFolder());
}

// Compiles the set text into a binary action file.
Outcome Compile(const fs::path& text, const fs::path& binary) {
  return tessela::testing::RunProgram(TESSELA_PROGRAM, {"set-file", "compile", text.string(), "-o", binary.string()},
                                      WorkFolder());
}

std::string Bytes(const fs::path& path) { return ReadText(path); }

// One action of a shared file and the photograph it is tried on.
struct SharedAction {
  const char* file;    // data/<file>.atn
  const char* action;  // its name in the file
  fs::path photo;
  std::string Label() const { return std::string(file) + " / " + action; }
};

const std::vector<SharedAction>& SharedActions() {
  static const std::vector<SharedAction> actions = {
      {"portrait-retouch", "Soft Skin", kTulips},
      {"vintage-look", "Vintage Film", kCliff},
      {"black-and-white", "B&W Classic", kCliff},
      {"black-and-white", "B&W Mixer Sepia", kTulips},
      {"web-export", "Web 400", kCliff},
      {"high-pass-sharpen", "High Pass Group", kCliff},
      {"matte-fade", "Matte Fade", kTulips},
      {"local-contrast", "HDR Look", kCliff},
      {"color-pop", "Keep the Pinks", kTulips},
      {"frame-border", "Mat and Frame", kTulips},
      {"dodge-and-burn", "Dodge & Burn Setup", kTulips},
      {"layer-tricks", "Collage", kCliff},
  };
  return actions;
}

fs::path ActionFile(const char* name) { return kData / (std::string(name) + ".atn"); }

struct Summary {
  std::string checksum;  // size, resolution and every sample
  uint64_t pixels = 0;
};

Summary Summarise(const fs::path& file) {
  const hostapp::ImageContent content = hostapp::ReadImageFile(file.string());
  const hostapp::Raster composite = hostapp::CompositeImage(content.state, false);
  Summary s;
  s.pixels = tessela::testing::PixelSum(composite);
  s.checksum = tessela::testing::Hex(tessela::testing::Checksum(content.state, s.pixels));
  return s;
}

struct Replayed {
  Outcome run;
  fs::path output;
  Summary result;
};

Replayed Replay(const fs::path& actionFile, const std::string& action, const fs::path& photo, const std::string& output) {
  Replayed r;
  r.output = WorkFolder() / output;
  fs::remove(r.output);
  r.run = Tessela({"replay", actionFile.string(), "--action", action, photo.string(), "-o", r.output.string(), "-q"});
  if (r.run.status == 0 && fs::exists(r.output)) r.result = Summarise(r.output);
  return r;
}

// Every shared action replayed once, for the tests below.
const std::map<std::string, Replayed>& Replays() {
  static const std::map<std::string, Replayed> replays = [] {
    std::map<std::string, Replayed> all;
    int n = 0;
    for (const SharedAction& a : SharedActions())
      all[a.Label()] = Replay(ActionFile(a.file), a.action, a.photo, "shared-" + std::to_string(n++) + ".png");
    return all;
  }();
  return replays;
}

bool PhotosMissing() { return !fs::exists(kCliff) || !fs::exists(kTulips); }

// The committed binaries are what the texts compile to, so a review of the texts
// is a review of what the tests replay.
TEST(SharedActions, CommittedFilesAreTheirCompiledTexts) {
  std::vector<fs::path> texts;
  for (const auto& entry : fs::directory_iterator(kData))
    if (entry.path().extension() == ".txt" && entry.path().filename() != "golden.txt") texts.push_back(entry.path());
  ASSERT_FALSE(texts.empty());
  for (const fs::path& text : texts) {
    SCOPED_TRACE(text.filename().string());
    fs::path committed = text;
    committed.replace_extension(".atn");
    const fs::path compiled = WorkFolder() / committed.filename();
    const Outcome run = Compile(text, compiled);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(committed)) << "compile it to " << committed;
    EXPECT_TRUE(Bytes(compiled) == Bytes(committed)) << committed << " is not what its text compiles to";
  }
}

TEST(SharedActions, EveryActionReplaysAndMatchesItsGoldenChecksum) {
  if (PhotosMissing()) GTEST_SKIP() << "the photographs are not installed (scripts/install-deps.sh)";
  const fs::path goldenFile = kData / "golden.txt";
  std::map<std::string, std::string> now;
  for (const SharedAction& a : SharedActions()) {
    const Replayed& r = Replays().at(a.Label());
    EXPECT_EQ(r.run.status, 0) << a.Label() << ": " << r.run.err;
    now[a.Label()] = r.run.status == 0 ? r.result.checksum : "failed";
  }
  if (std::getenv("TESSELA_UPDATE_GOLDEN")) {
    std::ofstream out(goldenFile);
    out << "# action file / action\tchecksum of size, resolution and pixels (actions test)\n";
    for (const auto& [key, sum] : now) out << key << "\t" << sum << "\n";
    GTEST_SKIP() << "wrote " << goldenFile;
  }
  std::map<std::string, std::string> golden;
  std::ifstream in(goldenFile);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.rfind('\t');
    ASSERT_NE(tab, std::string::npos) << "golden line without a checksum: " << line;
    golden[line.substr(0, tab)] = line.substr(tab + 1);
  }
  for (const auto& [key, sum] : now) {
    auto g = golden.find(key);
    if (g == golden.end())
      ADD_FAILURE() << "no golden checksum for " << key;
    else
      EXPECT_EQ(sum, g->second) << key;
  }
  for (const auto& [key, sum] : golden) EXPECT_TRUE(now.count(key)) << "the golden file names an action no longer tried: " << key;
}

// An action that leaves the photograph as it was would pass its golden test with the
// input's own checksum; and no two actions may come to the same result.
TEST(SharedActions, EveryActionChangesThePhotographAndNoTwoAgree) {
  if (PhotosMissing()) GTEST_SKIP() << "the photographs are not installed (scripts/install-deps.sh)";
  std::map<uint64_t, std::string> seen;
  for (const SharedAction& a : SharedActions()) {
    const Replayed& r = Replays().at(a.Label());
    ASSERT_EQ(r.run.status, 0) << a.Label() << ": " << r.run.err;
    EXPECT_NE(r.result.pixels, Summarise(a.photo).pixels) << a.Label() << " left the photograph as it was";
    auto [at, fresh] = seen.emplace(r.result.pixels, a.Label());
    EXPECT_TRUE(fresh) << a.Label() << " gives the pixels of " << at->second;
  }
}

// The same action file with its Stop step allowed to continue: the text changed in
// one place, compiled here.
fs::path ContinuingVariant(const char* file, const std::string& stopLine) {
  std::string text = ReadText(kData / (std::string(file) + ".txt"));
  const size_t at = text.find(stopLine);
  EXPECT_NE(at, std::string::npos) << stopLine;
  if (at == std::string::npos) return {};
  text.insert(at + stopLine.size(), "\n        'Cntn' bool true");
  const fs::path source = WorkFolder() / (std::string(file) + "-continuing.txt");
  const fs::path binary = WorkFolder() / (std::string(file) + "-continuing.atn");
  std::ofstream(source) << text;
  const Outcome run = Compile(source, binary);
  EXPECT_EQ(run.status, 0) << run.err;
  return binary;
}

// A Stop step without "continue" ends the action there: its message and a notice of
// where the result so far went are on stderr, that result is saved and the run
// succeeds; the steps after it were not played. With "continue" only the message
// shows and the action goes on.
TEST(SharedActions, StopStepsEndTheActionWithTheResultSoFarOrLetItGoOn) {
  if (PhotosMissing()) GTEST_SKIP() << "the photographs are not installed (scripts/install-deps.sh)";
  const Replayed& stopped = Replays().at("dodge-and-burn / Dodge & Burn Setup");
  ASSERT_EQ(stopped.run.status, 0) << stopped.run.err;
  EXPECT_THAT(stopped.run.err, HasSubstr("Dodge & Burn Setup, step 4 of 7 (Stop)"));
  EXPECT_THAT(stopped.run.err, HasSubstr("Paint on the grey layer: white dodges, black burns."));
  EXPECT_THAT(stopped.run.err, HasSubstr("the result so far goes to " + stopped.output.string()));
  EXPECT_TRUE(fs::exists(stopped.output));

  // Played through, the steps after the Stop invert the photograph.
  const fs::path through = ContinuingVariant(
      "dodge-and-burn", "'Msge' TEXT \"Paint on the grey layer: white dodges, black burns. Play the rest of the "
                        "action when you are done.\"");
  const Replayed full = Replay(through, "Dodge & Burn Setup", kTulips, "dodge-through.png");
  ASSERT_EQ(full.run.status, 0) << full.run.err;
  EXPECT_THAT(full.run.err, Not(HasSubstr("the result so far")));
  EXPECT_NE(full.result.pixels, stopped.result.pixels);

  const Replayed& goesOn = Replays().at("portrait-retouch / Soft Skin");
  ASSERT_EQ(goesOn.run.status, 0) << goesOn.run.err;
  EXPECT_THAT(goesOn.run.err, HasSubstr("Paint the mask white where the skin should be softer"));
  EXPECT_THAT(goesOn.run.err, Not(HasSubstr("the result so far")));
}

// The check reads the file only: every shared file passes it; a file with steps the
// host cannot play lists each of them, by number and in words, and nothing else.
TEST(SharedActions, CheckPassesTheSharedFilesAndListsEveryUnsupportedStep) {
  for (const char* file : {"portrait-retouch", "vintage-look", "black-and-white", "web-export", "high-pass-sharpen",
                           "matte-fade", "local-contrast", "color-pop", "frame-border", "dodge-and-burn",
                           "layer-tricks"}) {
    const Outcome check = Tessela({"replay", ActionFile(file).string(), "--check"});
    EXPECT_EQ(check.status, 0) << file << ": " << check.out << check.err;
    EXPECT_EQ(check.out, "") << file;
  }
  const Outcome check = Tessela({"replay", ActionFile("unsupported").string(), "--check"});
  EXPECT_EQ(check.status, 1) << check.out << check.err;
  const struct {
    const char* step;
    const char* why;  // words the reason must hold
  } listed[] = {
      {"Beyond the Host, step 2 of 6 (Make fill layer): ", "Pattern Fill"},
      {"Beyond the Host, step 3 of 6 (Lens Correction): ", "lensCorrection"},
      {"Beyond the Host, step 5 of 6 (Apply Image): ", "mask"},
      {"Beyond the Host, step 6 of 6 (Fill): ", "content"},
  };
  std::vector<std::string> lines;
  std::istringstream out(check.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(listed)) << check.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], HasSubstr(listed[i].step));
    EXPECT_THAT(lines[i], HasSubstr(listed[i].why));
    // Words, not the numbers behind them.
    EXPECT_FALSE(std::regex_search(lines[i], std::regex("#[0-9]|-[0-9]{3,}|'![A-Za-z]"))) << lines[i];
  }
  EXPECT_THAT(check.err, HasSubstr("4 of 6 steps cannot be played"));
}

// A batch of module effects stops where an effect's Stop step says, as play and
// replay do: the effects before it and the steps of its effect before the Stop are
// the result, saved, and the run succeeds with the notice.
TEST(SharedActions, BatchRunsStopAtAStopStepWithTheResultSoFar) {
  const fs::path input = WorkFolder() / "batch-in.png";
  {
    hostapp::DocState s;
    s.width = 40;
    s.height = 30;
    hostapp::Layer background = hostapp::MakeLayer(s, 1, "Background", true);
    hostapp::Raster& r = hostapp::Unshare(background.pixels);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        for (int c = 0; c < 3; ++c) r.set(x, y, c, static_cast<uint32_t>((x * 6 + y * 3 + c * 70) % 256));
    s.layers.push_back(std::move(background));
    hostapp::WriteImageFile(input.string(), s, nullptr, {});
  }
  auto batch = [&](const std::string& name, const std::vector<std::string>& effects) {
    const fs::path file = WorkFolder() / (name + ".tss");
    std::ofstream out(file, std::ios::binary);
    for (const std::string& e : effects) out << "Tessela Core 2\tStops\t" << e << "\n";
    return file;
  };
  // What the steps come to, played one by one.
  auto played = [&](const std::string& name, std::vector<std::string> events) {
    const fs::path out = WorkFolder() / (name + ".png");
    std::vector<std::string> args = {"play", input.string(), "-o", out.string(), "-q"};
    args.insert(args.end(), events.begin(), events.end());
    const Outcome run = Tessela(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return Summarise(out).pixels;
  };
  const std::vector<std::string> soften = {"--event", "GsnB", "--args", R"({"Rds ": {"unit": "#Pxl", "value": 2}})"};
  const std::vector<std::string> invert = {"--event", "Invr"};
  const std::vector<std::string> blur6 = {"--event", "GsnB", "--args", R"({"Rds ": {"unit": "#Pxl", "value": 6}})"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };

  const fs::path stopped = WorkFolder() / "batch-stopped.png";
  const Outcome stop = Tessela({"run", "--batch", batch("stop", {"Soften", "Stop Midway", "Soften"}).string(),
                                input.string(), "-o", stopped.string()});
  ASSERT_EQ(stop.status, 0) << stop.err;
  EXPECT_THAT(stop.err, HasSubstr("Look at the negative before it is blurred."));
  EXPECT_THAT(stop.err, HasSubstr("the result so far goes to " + stopped.string()));
  EXPECT_THAT(stop.err, Not(HasSubstr("Error executing")));
  ASSERT_TRUE(fs::exists(stopped));
  const uint64_t softenedNegative = played("soften-invert", join({soften, invert}));
  EXPECT_EQ(Summarise(stopped).pixels, softenedNegative);

  // Merging, the effects work on a merged copy: a stop saves that copy as it stands.
  const fs::path merged = WorkFolder() / "batch-merged.png";
  const Outcome stopMerged = Tessela({"run", "--batch", batch("stop-merged", {"Soften", "Stop Midway"}).string(),
                                      "--merge", input.string(), "-o", merged.string()});
  ASSERT_EQ(stopMerged.status, 0) << stopMerged.err;
  EXPECT_THAT(stopMerged.err, HasSubstr("the result so far goes to " + merged.string()));
  EXPECT_EQ(Summarise(merged).pixels, softenedNegative);

  const fs::path through = WorkFolder() / "batch-through.png";
  const Outcome goOn = Tessela({"run", "--batch", batch("go-on", {"Soften", "Note and Go On"}).string(),
                                input.string(), "-o", through.string()});
  ASSERT_EQ(goOn.status, 0) << goOn.err;
  EXPECT_THAT(goOn.err, HasSubstr("The negative is blurred next."));
  EXPECT_THAT(goOn.err, Not(HasSubstr("the result so far")));
  EXPECT_EQ(Summarise(through).pixels, played("soften-invert-blur", join({soften, invert, blur6})));

  // A record of a stopped run would replay less than the batch asked for.
  const fs::path record = WorkFolder() / "stopped.atn";
  const Outcome recorded = Tessela({"run", "--batch", batch("stop-again", {"Stop Midway"}).string(), "--record",
                                    record.string(), input.string(), "-o", (WorkFolder() / "rec.png").string()});
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_THAT(recorded.err, HasSubstr(record.string() + " was not written"));
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
