// The tessela program over folders of files: inputs expanded from folders and
// patterns, results placed below the output folder or named by a template, worker
// processes, the rules for replacing files, progress and the summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../hostapp/files/codecs.h"
#include "../../hostapp/files/color.h"
#include "../../hostapp/files/metadata.h"
#include "metadata_blocks.h"
#include "program_run.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
using ::testing::HasSubstr;
using ::testing::Not;
using tessela::testing::Outcome;
using tessela::testing::ReadText;

// Runs the tessela program on folders of generated pictures and checks the files it leaves, its
// exit status and what it prints on the error stream. Write makes inputs with known pixels and
// metadata, Blur and Tessela start the program, and the results are read back through the host's
// own reader and compared by SamePixels and Kinds. The tests share one layout: inputs lie in the
// "in" folder of a per-test directory and outputs go beside it. Exit status 0 means success, 1
// that a file failed, and 2 that the command was refused before any work began.
const char* kBlurArgs = R"({"Rds ": {"unit": "#Pxl", "value": 2}})";

// The mode and depth serve twice: Write builds the file from them, and the tests expect them again
// in the result. The path is a borrowed pointer, so its text must outlive the Picture.
struct Picture {
  const char* path;  // below the input folder
  hostapp::ColorMode mode;
  int depth;
};

// A mixed folder: both depths, colour and grey, every format the host reads and
// writes for photographs, and a subfolder two levels deep.
const Picture kPictures[] = {
    {"a.png", hostapp::ColorMode::RGB, 8},
    {"b16.png", hostapp::ColorMode::RGB, 16},
    {"grey.tif", hostapp::ColorMode::Grayscale, 8},
    {"grey16.tif", hostapp::ColorMode::Grayscale, 16},
    {"c.jpg", hostapp::ColorMode::RGB, 8},
    {"sub/d.png", hostapp::ColorMode::RGB, 8},
    {"sub/deep/e.tif", hostapp::ColorMode::RGB, 16},
};

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test name
    // separates tests within one process.
    dir_ = fs::temp_directory_path() / ("tessela-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same process id, since existing
    // results would change how the program behaves.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
  }
  void TearDown() override {
    // With an error code remove_all reports failure there instead of throwing, so a cleanup
    // problem does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Only joins paths and creates nothing. A name may climb out of the folder, as
  // "../empty/sub/deeper.png" does in a later test.
  fs::path In(const std::string& name) const { return dir_ / "in" / name; }

  // A picture with a ramp in every channel, so that a blur changes it, carrying
  // what photographs carry: a colour profile, EXIF data (turned, 150 pixels per
  // inch), an XMP packet, and IPTC records where the format holds them.
  void Write(const Picture& p, int width = 24, int height = 18) {
    hostapp::DocState state;
    state.width = width;
    state.height = height;
    state.mode = p.mode;
    state.depth = p.depth;
    state.resolution = 150;
    hostapp::Layer layer = hostapp::MakeLayer(state, 1, "Background", true);
    hostapp::Raster& pixels = hostapp::Unshare(layer.pixels);
    // Full scale for 16-bit pixels is 32768 here, not 65535.
    const uint32_t full = p.depth == 16 ? 32768 : 255;
    // The remainder runs from 0 to 96 and is stretched to full scale. At 8 bits, x=1, y=0 gives 7
    // * 255 / 96 = 18 in channel 0 and 47 * 255 / 96 = 124 in channel 1. The jump where the
    // remainder wraps gives a blur sharp edges to soften.
    for (int y = 0; y < state.height; ++y)
      for (int x = 0; x < state.width; ++x)
        for (int c = 0; c < pixels.channels(); ++c)
          pixels.set(x, y, c, static_cast<uint32_t>(((x * 7 + y * 11 + c * 40) % 97) * full / 96));
    state.layers.push_back(std::move(layer));
    // The profile has to suit the colour mode, so grey pictures get a grey profile and the others
    // sRGB.
    const hostapp::Bytes icc = p.mode == hostapp::ColorMode::RGB ? hostapp::SRGBProfileBytes() : hostapp::GrayProfileBytes();
    state.profile.bytes = std::make_shared<const hostapp::Bytes>(icc);
    state.profile.name = hostapp::IccDescription(icc);
    const std::string packet = hostapp::testing::Packet();
    // The blocks go in the order EXIF, XMP, IPTC. A null pointer means the picture has no such
    // block, which is how PNG inputs go without IPTC.
    const hostapp::Metadata metadata{
        std::make_shared<const hostapp::Bytes>(hostapp::testing::CameraBlock({width, height, 150})),
        std::make_shared<const hostapp::Bytes>(packet.begin(), packet.end()),
        HoldsIptc(p.path) ? std::make_shared<const hostapp::Bytes>(hostapp::testing::IptcRecords()) : nullptr};
    // Makes subfolders such as sub/deep on demand, so tests can name nested files without
    // preparing them.
    fs::create_directories(In(p.path).parent_path());
    hostapp::WriteImageFile(In(p.path).string(), state, metadata, {});
  }

  // Decides both what Write puts in and what the tests expect back, so the two cannot drift apart.
  // The extension is compared exactly, in lower case.
  static bool HoldsIptc(const fs::path& path) { return path.extension() != ".png"; }

  // Which kinds of metadata a result carries, read by the host's own reader.
  struct Carried {
    // Flags start false and Kinds raises them, so a kind that is absent or has the wrong content
    // counts as not carried.
    bool icc = false, exif = false, xmp = false, iptc = false;
    // The defaulted comparison covers the four flags, which lets one EXPECT_EQ check what was kept
    // and what was dropped.
    bool operator==(const Carried&) const = default;
  };
  // Looks for the values Write planted rather than for mere presence: an EXIF block that lost its
  // orientation, or an XMP packet without its title, counts as missing. The colour profile is the
  // exception, where being non-empty is enough.
  static Carried Kinds(const hostapp::ImageContent& c) {
    Carried k;
    k.icc = !c.state.profile.empty();
    // The null test comes first because a result may hold no EXIF block to dereference.
    k.exif = c.exif && hostapp::ReadExif(*c.exif).orientation == 6 && hostapp::ReadExif(*c.exif).resolution == 150;
    const auto xmp = c.xmp ? hostapp::XmpProperties(*c.xmp) : std::map<std::string, std::string>();
    // count guards at, which throws for a key that is not in the map.
    k.xmp = xmp.count("Xmp.dc.title") && xmp.at("Xmp.dc.title").find("Harbour") != std::string::npos;
    const auto iptc = c.iptc ? hostapp::IptcDatasets(*c.iptc) : std::map<std::string, std::string>();
    k.iptc = iptc.count("Iptc.Application2.City") && iptc.at("Iptc.Application2.City") == "Oslo";
    return k;
  }

  void WriteAll() {
    for (const Picture& p : kPictures) Write(p);
  }

  // Every file below the folder with its bytes.
  static std::map<std::string, std::string> Contents(const fs::path& folder) {
    // Keys are relative to the folder, such as "sub/d.png", so two listings compare equal when
    // names and bytes agree, whatever order the iterator visits them in. Folders themselves leave
    // no entry, so an empty one goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[e.path().lexically_relative(folder).string()] = ReadText(e.path());
    return files;
  }

  // Takes its arguments by value because it appends to them; the caller's list stays as it was.
  Outcome Tessela(std::vector<std::string> args) {
    args.push_back("--quiet");  // no report of plug-ins the fixture folder cannot load
    return tessela::testing::RunProgram(std::string(TESSELA_PLUGIN_DIR) + "/tessela", args, dir_);
  }

  // The caller's arguments come right after "play" and the event last, so a case can leave out the
  // inputs or -o and still form a command to test.
  Outcome Blur(const std::vector<std::string>& inputsAndOptions) {
    std::vector<std::string> args = {"play"};
    args.insert(args.end(), inputsAndOptions.begin(), inputsAndOptions.end());
    args.insert(args.end(), {"--event", "gaussianBlur", "--args", kBlurArgs});
    return Tessela(args);
  }

  fs::path dir_;
};

// Picks out dot files, the form in which the worker test looks for temporaries.
bool Hidden(const fs::path& path) { return path.filename().string()[0] == '.'; }

// Compares the flattened images, so layer structure and metadata play no part. A difference in
// size, channel count or depth also gives false, so a test that expects changed pixels has to
// check those properties separately.
bool SamePixels(const hostapp::DocState& a, const hostapp::DocState& b) {
  if (a.width != b.width || a.height != b.height) return false;
  const hostapp::Raster ra = hostapp::CompositeImage(a, false), rb = hostapp::CompositeImage(b, false);
  if (ra.channels() != rb.channels() || ra.depth() != rb.depth()) return false;
  for (int y = 0; y < ra.height(); ++y)
    for (int x = 0; x < ra.width(); ++x)
      for (int c = 0; c < ra.channels(); ++c)
        if (ra.at(x, y, c) != rb.at(x, y, c)) return false;
  return true;
}

TEST_F(Folders, MixedFolderInTwoWorkersWritesEveryGoodFileAndNamesTheDamagedOne) {
  WriteAll();
  // A PNG signature followed by rubbish, in the middle of the folder.
  std::ofstream(In("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nthis is not a picture at all";
  std::ofstream(In("notes.txt")) << "not an image, not an input";
  // Taken after the damaged file and the text file are in place, so the later comparison covers
  // them too.
  const auto before = Contents(dir_ / "in");
  const fs::path out = dir_ / "out";

  const Outcome r = Blur({"-r", "-j", "2", "--progress", (dir_ / "in").string(), "-o", out.string()});
  // One damaged input makes the whole run end with 1, though the other seven succeed.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Contents(dir_ / "in"), before) << "an input was changed";

  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.path);
    // Asserted because ReadImageFile on the next line needs the file to be there.
    ASSERT_TRUE(fs::exists(out / p.path)) << r.err;
    const hostapp::ImageContent result = hostapp::ReadImageFile((out / p.path).string());
    const hostapp::ImageContent original = hostapp::ReadImageFile(In(p.path).string());
    EXPECT_EQ(result.state.depth, p.depth);
    EXPECT_EQ(result.state.mode, p.mode);
    EXPECT_EQ(result.state.width, original.state.width);
    EXPECT_DOUBLE_EQ(result.state.resolution, 150);
    EXPECT_FALSE(SamePixels(result.state, original.state)) << "the blur changed nothing";
    // Every kind of metadata the input carried, the colour profile byte for byte.
    EXPECT_EQ(Kinds(result), (Carried{true, true, true, HoldsIptc(p.path)}));
    // Stops the test before the profile bytes are dereferenced below when there is no profile.
    ASSERT_FALSE(result.state.profile.empty());
    EXPECT_EQ(*result.state.profile.bytes, *original.state.profile.bytes);
    ASSERT_TRUE(result.exif);
    EXPECT_EQ(*result.exif, *original.exif) << "nothing in the EXIF data had to change";
  }
  // Nothing but the good results: no output of the damaged file, no temporaries.
  EXPECT_EQ(Contents(out).size(), std::size(kPictures));
  EXPECT_FALSE(fs::exists(out / "notes.txt"));

  // One progress line per file, the summary with the damaged file and its reason.
  EXPECT_THAT(r.err, HasSubstr("7 done, 1 failed, 0 skipped"));
  EXPECT_THAT(r.err, HasSubstr("failed " + In("broken.png").string() + ": "));
  EXPECT_THAT(r.err, HasSubstr("damaged"));
  // The total counts the seven pictures and the damaged PNG; notes.txt is not an input, so it
  // appears neither here nor among the skipped files.
  EXPECT_THAT(r.err, HasSubstr("[8/8]"));

  // A worker's host serves many files: each result is what the file alone gives.
  const fs::path alone = dir_ / "alone.png";
  // The same picture goes through a run of its own, so any state a worker carried over from an
  // earlier file would show up as a pixel difference.
  ASSERT_EQ(Blur({In("sub/d.png").string(), "-o", alone.string()}).status, 0);
  EXPECT_TRUE(SamePixels(hostapp::ReadImageFile(alone.string()).state,
                         hostapp::ReadImageFile((out / "sub/d.png").string()).state));
}

// --strip and --keep choose the metadata of every result, in each format that
// holds it; a kind no format knows is a usage error.
TEST_F(Folders, KeepAndStripChooseTheMetadataOfEveryResult) {
  const Picture pictures[] = {{"a.jpg", hostapp::ColorMode::RGB, 8},
                              {"b.tif", hostapp::ColorMode::Grayscale, 16},
                              {"c.png", hostapp::ColorMode::RGB, 16}};
  for (const Picture& p : pictures) Write(p);
  // The name in out is also the output folder. A folder per case matters because the program
  // refuses to replace existing results without being asked.
  struct Case {
    const char* out;
    std::vector<std::string> options;
    Carried kept;  // for a format that holds them all
  };
  // The last case shows that repeated --keep options add up: xmp followed by icc keeps both.
  const Case cases[] = {
      {"all", {}, {true, true, true, true}},
      {"stripped", {"--strip"}, {false, false, false, false}},
      {"xmp", {"--keep", "xmp"}, {false, false, true, false}},
      {"iptc", {"--keep", "iptc"}, {false, false, false, true}},
      {"icc-exif", {"--keep", "icc,exif"}, {true, true, false, false}},
      {"no-icc", {"--keep", "exif,xmp,iptc"}, {false, true, true, true}},
      {"repeated", {"--keep", "xmp", "--keep", "icc"}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-j", "2", (dir_ / "in").string(), "-o", (dir_ / c.out).string()});
    const Outcome r = Blur(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Picture& p : pictures) {
      SCOPED_TRACE(p.path);
      const hostapp::ImageContent result = hostapp::ReadImageFile((dir_ / c.out / p.path).string());
      Carried expected = c.kept;
      // The table describes a format that holds every kind, so IPTC is taken out for PNG. In the
      // "iptc" case the PNG result is therefore expected to carry nothing at all.
      expected.iptc = expected.iptc && HoldsIptc(p.path);
      EXPECT_EQ(Kinds(result), expected);
      EXPECT_EQ(result.state.depth, p.depth);
    }
  }
  // An unknown kind, --strip together with --keep, and a level above 9 are refused as usage
  // errors, before the output folder is created.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--keep", "gps"},
                                             std::vector<std::string>{"--strip", "--keep", "xmp"},
                                             std::vector<std::string>{"--png-compression", "10"}}) {
    std::vector<std::string> args = bad;
    args.insert(args.end(), {(dir_ / "in").string(), "-o", (dir_ / "bad").string()});
    const Outcome r = Blur(args);
    EXPECT_EQ(r.status, 2) << bad.front() << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "bad"));
  }
}

// --png-compression trades time for size; the pixels are the same at every level,
// and without the option the result is level 1's.
TEST_F(Folders, PngCompressionChangesTheSizeNotThePixels) {
  // The uncompressed pixels come to 300 * 200 * 3 channels * 2 bytes = 360,000 bytes, enough for
  // the compression level to outweigh the metadata in the file size.
  Write({"a.png", hostapp::ColorMode::RGB, 16}, 300, 200);
  std::map<std::string, uintmax_t> sizes;
  // The empty string stands for a run without the option; its result goes to the folder "level"
  // and its size is stored under an empty key.
  for (const char* level : {"0", "1", "9", ""}) {
    const fs::path out = dir_ / (std::string("level") + level);
    std::vector<std::string> args = {(dir_ / "in").string(), "-o", out.string()};
    // Tests the first character, so the empty entry adds no option.
    if (*level) args.insert(args.begin(), {"--png-compression", level});
    const Outcome r = Blur(args);
    ASSERT_EQ(r.status, 0) << r.err;
    sizes[level] = fs::file_size(out / "a.png");
  }
  EXPECT_LT(sizes["9"] * 2, sizes["0"]);
  EXPECT_LT(sizes["1"], sizes["0"]);
  // Compares whole files, not just pixels, so the default must match level 1 byte for byte.
  EXPECT_EQ(ReadText(dir_ / "level" / "a.png"), ReadText(dir_ / "level1" / "a.png"));
  EXPECT_TRUE(SamePixels(hostapp::ReadImageFile((dir_ / "level0" / "a.png").string()).state,
                         hostapp::ReadImageFile((dir_ / "level9" / "a.png").string()).state));
}

TEST_F(Folders, WithoutDescendingOnlyTheFolderItselfAndQuietSaysOnlyTheFailure) {
  WriteAll();
  std::ofstream(In("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nrubbish";
  const fs::path out = dir_ / "out";
  // -q is not the same as the --quiet that Tessela appends: runs with --quiet alone still print
  // the summary other tests look for, while -q drops it.
  const Outcome r = Blur({"-q", "-j", "3", (dir_ / "in").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(fs::exists(out / "a.png"));
  EXPECT_FALSE(fs::exists(out / "sub")) << "-r was not given";
  EXPECT_THAT(r.err, HasSubstr("broken.png"));
  EXPECT_THAT(r.err, Not(HasSubstr("done")));
  // Counting line ends shows that the failure is the whole output: one line and nothing else.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Folders, StopOnErrorStartsNothingAfterTheFailure) {
  Write({"b.png", hostapp::ColorMode::RGB, 8});
  Write({"c.png", hostapp::ColorMode::RGB, 8});
  // The name sorts ahead of b.png and c.png, and with a single worker the damaged file is handled
  // first. That is what makes the counts 0 done, 1 failed, 2 not started predictable.
  std::ofstream(In("a-broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nrubbish";
  const fs::path out = dir_ / "out";
  Outcome r = Blur({"-j", "1", "--stop-on-error", (dir_ / "in").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(fs::exists(out / "b.png"));
  EXPECT_THAT(r.err, HasSubstr("0 done, 1 failed, 0 skipped, 2 not started"));

  // Without it the others are done.
  r = Blur({"-j", "1", (dir_ / "in").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(fs::exists(out / "b.png"));
  EXPECT_TRUE(fs::exists(out / "c.png"));
}

TEST_F(Folders, ExistingResultsAreReplacedOnlyWhenAsked) {
  Write({"a.png", hostapp::ColorMode::RGB, 8});
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  const std::string stale = "an older result";
  // The stream is a temporary that closes at its semicolon, before the time is set; a later write
  // or close could move the time again.
  const auto plant = [&](fs::file_time_type when) {
    std::ofstream(out / "a.png", std::ios::binary) << stale;
    fs::last_write_time(out / "a.png", when);
  };
  const auto inputTime = fs::last_write_time(In("a.png"));
  // The result's age matters only with --update. Without an option even an older result is kept
  // and the file fails with status 1, while --update leaves a newer one alone and still ends with
  // 0.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    fs::file_time_type outputTime;
    int status;
    bool replaced;
  } cases[] = {
      {"no option", {}, inputTime - std::chrono::hours(1), 1, false},
      {"update, result older", {"--update"}, inputTime - std::chrono::hours(1), 0, true},
      {"update, result newer", {"--update"}, inputTime + std::chrono::hours(1), 0, false},
      {"overwrite", {"--overwrite"}, inputTime + std::chrono::hours(1), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plants the old result again for each case, since an earlier case may have replaced it or
    // left another time on it.
    plant(c.outputTime);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {(dir_ / "in").string(), "-o", out.string()});
    const Outcome r = Blur(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadText(out / "a.png") != stale, c.replaced) << r.err;
    if (!c.replaced) {
      // A refusal names the option that would allow replacing, while a result left alone by
      // --update is counted as skipped.
      EXPECT_THAT(r.err, HasSubstr(c.status != 0 ? "--overwrite" : "1 skipped"));
    }
  }

  // One file to one named file follows the same rule.
  plant(inputTime - std::chrono::hours(1));
  Outcome r = Blur({In("a.png").string(), "-o", (out / "a.png").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(ReadText(out / "a.png"), stale);
}

TEST_F(Folders, InputsAreNeverReplacedWithoutOverwrite) {
  Write({"a.png", hostapp::ColorMode::RGB, 8});
  const std::string before = ReadText(In("a.png"));
  // The input folder as the output folder: every result would land on its input.
  Outcome r = Blur({(dir_ / "in").string(), "-o", (dir_ / "in").string()});
  // A result that would land on its own input is refused with 2 before work starts, unlike an
  // ordinary existing result, which fails its file with 1.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("would replace the input"));
  EXPECT_EQ(ReadText(In("a.png")), before);

  // In place with --overwrite.
  r = Blur({"--overwrite", (dir_ / "in").string(), "-o", (dir_ / "in").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The changed bytes prove that the input really was rewritten in place.
  EXPECT_NE(ReadText(In("a.png")), before);
  EXPECT_EQ(Contents(dir_ / "in").size(), 1u) << "a temporary was left behind";
}

TEST_F(Folders, TemplatesAndFormatsNameTheResults) {
  Write({"a.png", hostapp::ColorMode::RGB, 16});
  Write({"sub/b.tif", hostapp::ColorMode::Grayscale, 8});
  const fs::path out = dir_ / "out";
  // The template names the file alone: with -r the subfolder is kept, so sub/b.tif becomes
  // sub/b-soft.tif, and {ext} takes the input's extension.
  Outcome r = Blur({"-r", (dir_ / "in").string(), "-o", (out / "{name}-soft.{ext}").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "a-soft.png"));
  EXPECT_TRUE(fs::exists(out / "sub" / "b-soft.tif"));

  // --format changes the extension along with the contents, and the 16-bit depth must survive the
  // move from PNG to TIFF.
  r = Blur({"-r", "--format", "tif", (dir_ / "in").string(), "-o", (dir_ / "tiffs").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const hostapp::ImageContent a = hostapp::ReadImageFile((dir_ / "tiffs" / "a.tif").string());
  EXPECT_EQ(a.format, hostapp::FileFormat::TIFF);
  EXPECT_EQ(a.state.depth, 16);
  EXPECT_TRUE(fs::exists(dir_ / "tiffs" / "sub" / "b.tif"));

  // A pattern keeps the path below its fixed folder; a trailing "/" makes one file's
  // output a folder.
  r = Blur({(dir_ / "in" / "*" / "*.tif").string(), "-o", (dir_ / "matched").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "matched" / "sub" / "b.tif"));
  // The slash is added to the string because "one" does not exist yet and would otherwise read as
  // a file name.
  r = Blur({In("a.png").string(), "-o", (dir_ / "one").string() + "/"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "one" / "a.png"));
}

TEST_F(Folders, ResultsAreNotWrittenThroughLinksPlantedInTheOutputFolder) {
  Write({"a.png", hostapp::ColorMode::RGB, 8});
  Write({"sub/b.png", hostapp::ColorMode::RGB, 8});
  const fs::path out = dir_ / "out", elsewhere = dir_ / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  // The output subfolder that sub/b.png needs is a link leading elsewhere, so following it would
  // put the result outside the chosen folder.
  fs::create_directory_symlink(elsewhere, out / "sub");
  const Outcome r = Blur({"-r", (dir_ / "in").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("symbolic link"));
  // Only the file behind the link fails; a.png, written directly into the output folder, is still
  // done.
  EXPECT_TRUE(fs::exists(out / "a.png"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(Folders, UsageErrorsStartNothing) {
  Write({"a.png", hostapp::ColorMode::RGB, 8});
  // Shares its base name with a.png, so that --format png sends both inputs to the same result.
  Write({"a.tif", hostapp::ColorMode::RGB, 8});
  std::ofstream(dir_ / "noext") << "no extension";
  const std::string in = (dir_ / "in").string(), out = (dir_ / "out").string();
  const std::vector<std::vector<std::string>> cases = {
      {in},                                                   // no -o
      {"-o", out},                                            // no input
      {"-j", "0", in, "-o", out},                             // no worker
      {"--format", "bmp", in, "-o", out},                     // a format the host does not write
      {(dir_ / "in" / "*.gif").string(), "-o", out},          // a pattern matching nothing
      {in, "-o", out + "/{name}.{size}"},                     // an unknown template name
      {in, "-o", out + "/{name}/x.png"},                      // a template in a folder name
      {in, "-o", out + "/{name}/{name}.png"},                 // the same with a name template
      {(dir_ / "in" / "a.png").string(), (dir_ / "noext").string(), "-o", out},  // no format to keep
      {"--format", "png", in, "-o", out},                     // a.png and a.tif both to a.png
      {(dir_ / "in" / "a.png").string(), "-o", out + "/a.gif"},  // an output without a format
  };
  for (const auto& c : cases) {
    const Outcome r = Blur(c);
    // Joins the arguments so that a failing case can be recognised in the message.
    std::string shown;
    for (const std::string& a : c) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << shown;
  }
  // Checked once after the loop: none of the refused commands may have created the output folder.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  // A folder without images.
  fs::create_directories(dir_ / "empty" / "sub");
  // The leading ".." puts the picture outside "in", so that "empty" holds an image only in its
  // subfolder. Without -r there is then nothing to do, and the message should point to that
  // option.
  Write({"../empty/sub/deeper.png", hostapp::ColorMode::RGB, 8});
  Outcome r = Blur({(dir_ / "empty").string(), "-o", out});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("-r"));

  // --record writes one action; it goes with one file.
  r = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften",
                             "--record", (dir_ / "x.atn").string(), in, "-o", out});
  // The input folder holds two pictures, a.png and a.tif, so recording a single action cannot
  // apply to it.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--record"));
}

TEST_F(Folders, RunAppliesAModuleEffectToEveryFile) {
  Write({"a.png", hostapp::ColorMode::RGB, 8});
  Write({"b.png", hostapp::ColorMode::RGB, 16});
  const fs::path out = dir_ / "out";
  // Uses "run" with a module effect instead of "play" with an event, with the same folder handling
  // and workers.
  const Outcome r = Tessela({"run", "--module", "Tessela Core 2", "--effect-set", "Basic", "--effect", "Soften",
                             "-j", "2", (dir_ / "in").string(), "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"a.png", "b.png"}) {
    const hostapp::ImageContent result = hostapp::ReadImageFile((out / name).string());
    EXPECT_FALSE(SamePixels(result.state, hostapp::ReadImageFile(In(name).string()).state)) << name;
  }
  // Checked separately because SamePixels also answers false when only the depth differs.
  EXPECT_EQ(hostapp::ReadImageFile((out / "b.png").string()).state.depth, 16);
}

// The worker processes of a program (its children), from /proc.
std::vector<pid_t> Children(pid_t pid) {
  // Linux lists the children of one thread here, as process ids separated by spaces; this reads
  // the main thread's. If the process is gone the file does not open and the list comes back
  // empty.
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; file >> child;) children.push_back(child);
  return children;
}

TEST_F(Folders, AWorkerThatDiesFailsItsFileOnlyAndLeavesNoPartialResult) {
  constexpr int kFiles = 10;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    // The pictures are much larger than the usual 24 by 18, so that a worker is still busy when
    // the signal reaches it. Write uses the borrowed name within this call only, so the local
    // string lives long enough.
    Write({name.c_str(), hostapp::ColorMode::RGB, 16}, 900, 700);
  }
  const fs::path out = dir_ / "out", err = dir_ / "err.txt";
  const std::string program = std::string(TESSELA_PLUGIN_DIR) + "/tessela";
  // Built by hand rather than through Tessela, because the test needs the process id while the
  // program is still running.
  std::vector<std::string> args = {program, "play", "--quiet", "--progress", "-j", "1", (dir_ / "in").string(),
                                   "-o", out.string(), "--event", "gaussianBlur", "--args", kBlurArgs};
  // The pointers lead into the strings of args, so args must not change or go away before the
  // spawn. The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Errors go to a file, which can be read again and again while the program runs to follow its
  // progress.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Once the first file is done the one worker is busy with the next: it is killed
  // as a crash would end it, and a worker started in its place does the rest.
  bool killed = false;
  // Polls every 10 milliseconds for up to 3000 rounds, about 30 seconds, and stops once a signal
  // has been delivered.
  for (int wait = 0; wait < 3000 && !killed; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<pid_t> workers = Children(pid);
    // The slash makes the first file's line unmistakable: "[1/" occurs in [1/10] but not in
    // [10/10]. The list of workers can be empty at that moment, and front needs at least one
    // entry.
    if (ReadText(err).find("[1/") != std::string::npos && !workers.empty())
      killed = ::kill(workers.front(), SIGKILL) == 0;
  }
  int status = 0;
  // Waits before checking killed, so the program is collected even when no worker could be caught.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(killed) << ReadText(err);
  const std::string text = ReadText(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
  // SIGKILL is signal 9, and the report must give it as the reason the file failed.
  EXPECT_THAT(text, HasSubstr("signal 9"));
  // Nine of the ten files are done, which takes a replacement worker, since the only one allowed
  // by -j 1 was killed.
  EXPECT_THAT(text, HasSubstr(std::to_string(kFiles - 1) + " done, 1 failed"));
  // Nothing half written.
  size_t results = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    EXPECT_FALSE(Hidden(e.path())) << "a temporary was left: " << e.path();
    ++results;
  }
  // Matches the nine done files, so the interrupted picture left no result under its final name
  // either.
  EXPECT_EQ(results, static_cast<size_t>(kFiles - 1));
}

}  // namespace
