// The tessela program with the built plug-ins on real photographs: a module's effect
// run without the dialog, recorded and replayed, batch-set files, the catalogue
// listing, and a run that names an effect that does not exist.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "action_file.h"
#include "program_run.h"
#include "set_text.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/protocol/action_data.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
using ::testing::HasSubstr;
using ::testing::Not;

// A small colour photograph with camera data (CC0).
const char* kPhoto = "/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png";

using tessela::testing::Outcome;
using tessela::testing::ReadText;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kPhoto)) GTEST_SKIP() << "sample photograph not installed: " << kPhoto;
    dir_ = fs::temp_directory_path() / ("tessela-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    input_ = dir_ / "input.png";
    fs::copy_file(kPhoto, input_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  Outcome Tessela(const std::vector<std::string>& args) {
    return tessela::testing::RunProgram(std::string(TESSELA_PLUGIN_DIR) + "/tessela", args, dir_);
  }

  static hostapp::ImageContent Image(const fs::path& path) { return hostapp::ReadImageFile(path.string()); }

  static bool SamePixels(const hostapp::DocState& a, const hostapp::DocState& b) {
    if (a.width != b.width || a.height != b.height) return false;
    const hostapp::Raster ra = hostapp::CompositeImage(a, false);
    const hostapp::Raster rb = hostapp::CompositeImage(b, false);
    if (ra.channels() != rb.channels() || ra.depth() != rb.depth()) return false;
    for (int y = 0; y < ra.height(); ++y)
      if (std::memcmp(ra.row(y), rb.row(y), static_cast<size_t>(ra.width()) * ra.channels() * ra.bytesPerSample()))
        return false;
    return true;
  }

  fs::path dir_;
  fs::path input_;
};

TEST_F(EndToEnd, RunAppliesTheEffectAndTheRecordedActionReplaysToTheSamePixels) {
  const std::string before = ReadText(input_);
  const fs::path output = dir_ / "soft.png", recorded = dir_ / "soft.atn", replayed = dir_ / "replayed.png";
  Outcome run = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften", "--record",
                         recorded.string(), input_.string(), "-o", output.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every plug-in gave back the host suites it took, the modules answering Varnex's
  // requests included.
  EXPECT_THAT(run.err, Not(HasSubstr("host suites")));
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ(ReadText(input_), before);

  const hostapp::ImageContent original = Image(input_), soft = Image(output);
  EXPECT_EQ(soft.state.width, original.state.width);
  EXPECT_EQ(soft.state.height, original.state.height);
  EXPECT_FALSE(SamePixels(original.state, soft.state)) << "the effect changed nothing";

  // The record is an action file Varnex's own parser reads: one step under the module.
  ASSERT_TRUE(fs::exists(recorded));
  const std::string bytes = ReadText(recorded);
  tessela::protocol::ActionFile file;
  std::string error;
  ASSERT_TRUE(tessela::settext::ParseSetFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), file, error)) << error;
  ASSERT_EQ(file.effects.Count(), 1);
  ASSERT_EQ(file.effects.Get(0)->commands.Count(), 1);
  EXPECT_EQ(file.effects.Get(0)->commands.Get(0)->event, "Tessela Core 2");

  Outcome replay = Tessela({"replay", recorded.string(), input_.string(), "-o", replayed.string()});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_TRUE(SamePixels(soft.state, Image(replayed).state));
}

// Mean and standard deviation of every sample of the composite.
struct Spread {
  double mean = 0, deviation = 0;
};
Spread SpreadOf(const hostapp::DocState& state) {
  const hostapp::Raster r = hostapp::CompositeImage(state, false);
  double sum = 0, squares = 0, n = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      for (int c = 0; c < r.channels(); ++c) {
        const double v = r.at(x, y, c);
        sum += v;
        squares += v * v;
        n += 1;
      }
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// The effects that reach the processor and the histogram plug-ins through their
// events, named as recorded actions name them: each runs, changes the photograph,
// and keeps its contrast (a high pass left in normal mode would turn it grey).
TEST_F(EndToEnd, EffectsCallingTheHelperPluginsRunAndKeepThePicture) {
  struct Case {
    const char* module;
    const char* set;
    const char* effect;
  };
  const Case cases[] = {
      {"Tessela Acuity Source 2", "Capture", "Capture Sharpen Soft"},
      {"Tessela Acuity Studio 2", "Studio", "Detail"},
      {"Tessela Acuity Studio 2", "Studio", "Clarity"},
  };
  const hostapp::ImageContent original = Image(input_);
  const Spread before = SpreadOf(original.state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const fs::path output = dir_ / "out.png";
    fs::remove(output);
    Outcome run = Tessela({"run", "--module", c.module, "--effect-set", c.set, "--effect", c.effect, input_.string(),
                           "-o", output.string()});
    if (run.status != 0) {
      ADD_FAILURE() << "the run failed: " << run.err;
      continue;
    }
    const hostapp::ImageContent result = Image(output);
    EXPECT_FALSE(SamePixels(original.state, result.state)) << "the effect changed nothing";
    const Spread after = SpreadOf(result.state);
    EXPECT_NEAR(after.mean, before.mean, 0.1 * before.mean);
    EXPECT_GT(after.deviation, 0.8 * before.deviation) << "the picture lost its contrast";
  }
}

// The helper plug-ins answer to the string IDs their property lists declare, the
// names recorded actions carry: a script naming the histogram filter, histogram
// curves and the processor that way measures, maps and sharpens the photograph,
// and each step hands back its call in the normalised form a recording keeps. The
// preview helper is reached the same way; it reports every request as failed by
// design (its caller reads the reply from the registry), not as an unknown command.
TEST_F(EndToEnd, HelperPluginsAnswerToTheStringIDsOfTheirPropertyLists) {
  const fs::path output = dir_ / "helped.png";
  Outcome play = Tessela(
      {"play", input_.string(), "-o", output.string(), "--results",
       "--event", "2DF165DA-1A66-45f7-A582-4F6AC3F364B8", "--args", R"({"hVal":{"list":["Lo=L2","Hi=H98"]}})",
       "--event", "TSColorCurves", "--args", R"({"HCMp":{"list":["Lo,Lo,0","Hi,Hi,255"]}})",
       "--event", "TSSProcessor", "--args",
       R"({"Func":"Unsharp Mask","Domn":"Resolution","PLst":{"list":[{"class":"Parm","object":{"Nm  ":"Amount",)"
       R"("Crv ":{"list":[{"class":"Pnt ","object":{"Hrzn":72.0,"Vrtc":{"unit":"#Prc","value":120}}}]}}},)"
       R"({"class":"Parm","object":{"Nm  ":"Radius","Crv ":{"list":[{"class":"Pnt ","object":{"Hrzn":72.0,)"
       R"("Vrtc":{"unit":"#Pxl","value":1.5}}}]}}}]}})"});
  ASSERT_EQ(play.status, 0) << play.err;
  EXPECT_THAT(play.out, HasSubstr("\"Lo=L002\""));
  EXPECT_THAT(play.out, HasSubstr("\"Lo,Lo,0\""));
  EXPECT_THAT(play.out, HasSubstr("\"Func\":\"Unsharp Mask\""));
  EXPECT_FALSE(SamePixels(Image(input_).state, Image(output).state));

  Outcome preview = Tessela({"play", input_.string(), "-o", (dir_ / "preview.png").string(), "--event",
                             "788F5A74-B008-4992-839A-4818417D2B2D", "--args", R"({"command":2})"});
  EXPECT_THAT(preview.err, HasSubstr("failed with code 1"));
  EXPECT_THAT(preview.err, Not(HasSubstr("not available")));
}

// Raw data under the keys that plug-ins take as addresses never reaches a plug-in
// from a script or an action file: the program fails cleanly (no signal), names the
// key, and writes nothing.
struct AddressCase {
  const char* what;
  const char* event;
  const char* json;
  const char* key;
};
const AddressCase kAddressCases[] = {
    {"module request", "Tessela Core 2",
     R"({"GetModuleData":{"data":"efbeadde00000000"},"CallbackData":{"data":"0000000000000000"}})",
     "\"GetModuleData\""},
    {"Varnex caller record", "Corvane Corvane Varnex",
     R"({"TSAL":{"list":[{"class":"TSA ","object":{"TSMd":"Tessela Core 2","TSSt":"Basic","TSAc":"Soften"}}]},)"
     R"("TSDt":{"data":"efbeadde00000000"}})",
     "'TSDt'"},
};

TEST_F(EndToEnd, PlayRefusesAddressesInTheDescriptor) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.what);
    const fs::path output = dir_ / "out.png";
    Outcome play = Tessela({"play", input_.string(), "-o", output.string(), "--event", c.event, "--args", c.json});
    EXPECT_EQ(play.status, 1) << play.err;
    EXPECT_THAT(play.err, HasSubstr(c.key));
    EXPECT_THAT(play.err, HasSubstr("refused"));
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(EndToEnd, ReplayRefusesAddressesInAnActionFile) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.what);
    tessela::cli::ActionCommand command;
    command.event = hostapp::StringIDToTypeID(c.event);
    command.title = c.event;
    command.hasDescriptor = true;
    command.descriptor = hostapp::DescriptorFromJson(c.json, "test");
    tessela::cli::ActionFileContent content;
    content.setName = "Hostile";
    content.effects.push_back({"Step", {command}});
    const fs::path actions = dir_ / "hostile.atn", output = dir_ / "out.png";
    tessela::cli::StageFileBytes(actions.string(), tessela::cli::EncodeActionFile(content)).Commit();
    Outcome replay = Tessela({"replay", actions.string(), input_.string(), "-o", output.string()});
    EXPECT_EQ(replay.status, 1) << replay.err;
    EXPECT_THAT(replay.err, HasSubstr(c.key));
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(EndToEnd, AnEffectThatDoesNotExistFailsWithParmAndWritesNothing) {
  const std::string before = ReadText(input_);
  const fs::path output = dir_ / "out.png";
  Outcome run = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "No Such Effect",
                         input_.string(), "-o", output.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("'Parm'"));
  EXPECT_THAT(run.err, HasSubstr("has no effect \"No Such Effect\""));
  EXPECT_THAT(run.err, HasSubstr("\"Soften\""));  // what there is instead
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(ReadText(input_), before);
}

TEST_F(EndToEnd, ABatchSetFileRunsItsEffectsInOrder) {
  const fs::path batch = dir_ / "two.tss", output = dir_ / "batch.png", single = dir_ / "single.png";
  {
    std::ofstream file(batch, std::ios::binary);
    file << "Tessela Core 2\tBasic\tSoften\n"
         << "Tessela Core 2\tBasic\tSharpen Light\t(W=250)\t250\t0\t0\t0\t0\ty\n";
  }
  Outcome run = Tessela({"run", "--batch", batch.string(), input_.string(), "-o", output.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const hostapp::ImageContent result = Image(output);
  EXPECT_EQ(result.state.width, 250);  // the second item's resize
  EXPECT_EQ(result.state.height, 250);

  Outcome soften = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften",
                            input_.string(), "-o", single.string()});
  ASSERT_EQ(soften.status, 0) << soften.err;
  EXPECT_EQ(Image(single).state.width, 500);
}

TEST_F(EndToEnd, AResizeThatFailsFailsTheRunAndWritesNothing) {
  const std::string before = ReadText(input_);
  const fs::path output = dir_ / "out.png";
  Outcome wide = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften", "--width",
                          "300000", "--resample", input_.string(), "-o", output.string()});
  EXPECT_EQ(wide.status, 1) << wide.err;
  EXPECT_THAT(wide.err, HasSubstr("Error resizing the image for Tessela Core 2/Basic/Soften"));
  EXPECT_THAT(wide.err, HasSubstr("Image Size"));  // the host's reason, in words
  EXPECT_FALSE(fs::exists(output));

  // Batch-set files hold sizes as text: negative, not a number, infinite.
  for (const char* width : {"-5", "nan", "inf"}) {
    SCOPED_TRACE(width);
    const fs::path batch = dir_ / "bad.tss";
    {
      std::ofstream file(batch, std::ios::binary);
      file << "Tessela Core 2\tBasic\tSoften\t(W=x)\t0\t0\t" << width << "\t0\t0\ty\n";
    }
    Outcome run = Tessela({"run", "--batch", batch.string(), input_.string(), "-o", output.string()});
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ(ReadText(input_), before);
}

TEST_F(EndToEnd, ListShowsTheCatalogueAsLoadedForTheImage) {
  Outcome list = Tessela({"list", input_.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.err, Not(HasSubstr("host suites")));
  EXPECT_THAT(list.out, HasSubstr("Module \"Tessela Core 2\" (kind 10)"));
  EXPECT_THAT(list.out, HasSubstr("  Set \"Basic\""));
  EXPECT_THAT(list.out, HasSubstr("    Effect \"Soften\""));
  EXPECT_THAT(list.out, HasSubstr("Softens fine detail with a gentle blur."));
}

TEST_F(EndToEnd, UsageErrorsNameTheProblem) {
  Outcome noEffect = Tessela({"run", "--module", "Tessela Core 2", input_.string(), "-o", "x.png"});
  EXPECT_EQ(noEffect.status, 2);
  EXPECT_THAT(noEffect.err, HasSubstr("--effect"));
  Outcome badMask = Tessela({"run", "--module", "M", "--effect-set", "S", "--effect", "E", "--mask", "maybe",
                             input_.string(), "-o", "x.png"});
  EXPECT_EQ(badMask.status, 2);
  EXPECT_THAT(badMask.err, HasSubstr("--mask"));
  Outcome badSize = Tessela({"run", "--module", "M", "--effect-set", "S", "--effect", "E", "--width", "12parsecs",
                             input_.string(), "-o", "x.png"});
  EXPECT_EQ(badSize.status, 2);
  EXPECT_THAT(badSize.err, HasSubstr("unknown unit"));
}

// The effect's set and a host setting once shared one option name; the old spelling is
// refused with the new one named instead of being read as either.
TEST_F(EndToEnd, TheOldSetOptionIsRefusedWithItsNewName) {
  struct Case {
    std::vector<std::string> args;
    const char* hint;
  };
  for (const Case& c : {Case{{"run", "--module", "M", "--set", "S", "--effect", "E", input_.string(), "-o", "x.png"},
                             "--effect-set"},
                        Case{{"run", "--module", "M", "--effect-set", "S", "--effect", "E", "--set",
                              "maxDocumentPixels=10", input_.string(), "-o", "x.png"},
                             "--effect-set"},
                        Case{{"info", "--set", "maxDocumentPixels=10", input_.string()}, "--setting"}}) {
    Outcome o = Tessela(c.args);
    EXPECT_EQ(o.status, 2) << c.args[0];
    EXPECT_THAT(o.err, HasSubstr(c.hint));
  }
}

std::vector<std::string> SoftenRun(const fs::path& input, const fs::path& output) {
  return {"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften", input.string(), "-o",
          output.string()};
}

// run replaces the input only with --overwrite, whichever way the output names it.
TEST_F(EndToEnd, RunToTheInputUnderAnySpellingNeedsOverwrite) {
  fs::create_directory(dir_ / "sub");
  const std::vector<std::pair<const char*, fs::path>> spellings = {
      {"the same name", input_},
      {"a symbolic link", dir_ / "link.png"},
      {"a hard link", dir_ / "hard.png"},
      {"a spelling with ..", dir_ / "sub" / ".." / "input.png"},
  };
  for (const auto& [spelling, output] : spellings) {
    SCOPED_TRACE(spelling);
    // An allowed run replaces the links by files of their own: made again each time.
    for (const char* link : {"link.png", "hard.png"}) fs::remove(dir_ / link);
    fs::create_symlink(input_, dir_ / "link.png");
    fs::create_hard_link(input_, dir_ / "hard.png");
    const std::string before = ReadText(input_);
    std::vector<std::string> args = SoftenRun(input_, output);
    Outcome run = Tessela(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("--overwrite"));
    EXPECT_EQ(ReadText(input_), before);
    args.push_back("--overwrite");
    run = Tessela(args);
    EXPECT_EQ(run.status, 0) << run.err;
    fs::copy_file(kPhoto, input_, fs::copy_options::overwrite_existing);
  }
  // A record never takes the input's place, --overwrite or not.
  const std::string before = ReadText(input_);
  std::vector<std::string> args = SoftenRun(input_, dir_ / "out.png");
  args.insert(args.begin() + 1, {"--record", (dir_ / "sub" / ".." / "input.png").string(), "--overwrite"});
  const Outcome run = Tessela(args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("the record would replace the input"));
  EXPECT_EQ(ReadText(input_), before);
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// A record that cannot be written fails the run, and then no image is left behind
// either.
TEST_F(EndToEnd, ARecordThatCannotBeWrittenFailsTheRunAndLeavesNoImage) {
  const fs::path output = dir_ / "out.png";
  const std::vector<std::pair<const char*, std::string>> places = {
      {"a full device", "/dev/full"},
      {"a folder that does not exist", (dir_ / "no" / "such" / "rec.atn").string()},
      {"a file taken for a folder", (input_ / "rec.atn").string()},
  };
  for (const auto& [what, record] : places) {
    SCOPED_TRACE(what);
    std::vector<std::string> args = SoftenRun(input_, output);
    args.insert(args.begin() + 1, {"--record", record});
    const Outcome run = Tessela(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(record));
    EXPECT_FALSE(fs::exists(output));
  }
}

// The record is written through a temporary nobody can plant: a link left at the
// name the program used to write through does not lead it elsewhere.
TEST_F(EndToEnd, RecordDoesNotFollowALinkPlantedAtItsTemporaryName) {
  const fs::path output = dir_ / "out.png", record = dir_ / "rec.atn", victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep me\n";
  fs::create_symlink(victim, dir_ / "rec.atn.part");
  std::vector<std::string> args = SoftenRun(input_, output);
  args.insert(args.begin() + 1, {"--record", record.string()});
  const Outcome run = Tessela(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(victim), "keep me\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record)));
  const std::string bytes = ReadText(record);
  tessela::protocol::ActionFile file;
  std::string error;
  EXPECT_TRUE(tessela::settext::ParseSetFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), file, error)) << error;
}

}  // namespace
