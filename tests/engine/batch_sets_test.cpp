// Batch-set files: reading (line ends, field splitting, the three line forms and the
// lines that are skipped), the bytes written for each form, the labels, and the
// store in the user's folder with the names it refuses and its all-or-nothing save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/init.h>

#include "engine_fixture.h"
#include "ui/batch_sets.h"

namespace varnex {
namespace {

// Pins the batch-set format from both ends. The tests on this fixture put exact bytes into a
// temporary file and compare the items that ReadBatchSetFile makes of them. The later tests go
// from items to labels and file bytes, then save, load, list and delete named sets in a throwaway
// home folder, sharing the small helpers Item, Size, Slurp and Put. The process id in path_ keeps
// test processes that run side by side off each other's file.
class BatchSetFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  // The result of ReadBatchSetFile goes to opened, so a test can tell a readable file without
  // items from one that could not be read; both return an empty list.
  std::vector<TesselaAction> Read(const std::string& content, bool* opened = nullptr) {
    {
      // The inner block ends the stream's life, which flushes and closes the file. Without it the
      // read below could start while bytes still sit in the stream's buffer. Binary mode keeps
      // "\r" and "\n" exactly as the test wrote them.
      std::ofstream file(path_, std::ios::binary | std::ios::trunc);
      file << content;
    }
    std::vector<TesselaAction> items;
    const bool ok = ReadBatchSetFile(path_, items);
    if (opened != nullptr) *opened = ok;
    return items;
  }
  std::string path_ = ::testing::TempDir() + "batch-" + std::to_string(::getpid()) + ".tss";
};

TEST_F(BatchSetFile, ThreeFieldsNameAnEffect) {
  const auto items = Read("Core\tBasic\tSoften\nCore\tFinish\n");
  ASSERT_EQ(items.size(), 1u);  // the two-field line is skipped
  EXPECT_EQ(items[0].module, "Core");
  EXPECT_EQ(items[0].set, "Basic");
  EXPECT_EQ(items[0].effect, "Soften");
  EXPECT_FALSE(items[0].resize);
  EXPECT_EQ(items[0].maskMode, kMaskNone);
  // Reading fills in names only; the link to a loaded effect stays null until something else looks
  // it up.
  EXPECT_EQ(items[0].resolved, nullptr);
}

// After the three names and the label come pixel width, pixel height, width, height, resolution
// and the resample letter, then optionally the mask mode. The size is taken from these number
// fields and not from the label: line E has a size although its label is only a word.
TEST_F(BatchSetFile, TenFieldsCarryASizeAndElevenAMask) {
  const auto items = Read(
      "M\tS\tA\t(W=1200)\t1200\t0\t0\t0\t0\tn\r\n"
      "M\tS\tB\t(W=5 in res=300)\t0\t0\t360\t0\t300\ty\r\n"
      "M\tS\tC\t(Hide)\t0\t0\t0\t0\t0\tn\t2\r\n"
      "M\tS\tD\tlabel\t0\t0\t0\t0\t0\ty\n"
      "M\tS\tE\tlabel\t12abc\tx\t1.5e1\t0\t0\tY\t1\textra\n"
      "M\tS\tF\tonly a label\t640\n");
  // The six lines mix "\r\n" and "\n", so this count also shows that both line ends work within
  // one file.
  ASSERT_EQ(items.size(), 6u);
  // ASSERT and not EXPECT, because the next lines dereference the optional, which is undefined
  // when it is empty.
  ASSERT_TRUE(items[0].resize);
  EXPECT_EQ(items[0].resize->pixelWidth, 1200);
  EXPECT_FALSE(items[0].resize->resample);
  ASSERT_TRUE(items[1].resize);
  EXPECT_EQ(items[1].resize->width, 360);
  EXPECT_EQ(items[1].resize->resolution, 300);
  EXPECT_TRUE(items[1].resize->resample);
  EXPECT_FALSE(items[2].resize) << "five zeros make no size";
  EXPECT_EQ(items[2].maskMode, kMaskHide);
  EXPECT_FALSE(items[3].resize) << "resample alone makes no size";
  // Line E has twelve fields. "12abc" gives 12, "x" gives 0 and "1.5e1" gives 15; the mask is read
  // from the eleventh field, and the twelfth changes nothing.
  ASSERT_TRUE(items[4].resize);
  EXPECT_EQ(items[4].resize->pixelWidth, 12) << "leading number of the field";
  EXPECT_EQ(items[4].resize->pixelHeight, 0);
  EXPECT_EQ(items[4].resize->width, 15);
  EXPECT_FALSE(items[4].resize->resample) << "only a lower-case y";
  EXPECT_EQ(items[4].maskMode, kMaskReveal);
  EXPECT_FALSE(items[5].resize) << "lines of 4 to 9 fields keep only the names";
}

// Leading, doubled and trailing tabs add no fields, so the first line has exactly three. It also
// means that an empty field cannot hold its place: the second line has only the fields "Set" and
// "Effect" and is skipped like any other two-field line.
TEST_F(BatchSetFile, RunsOfTabsAreOneSeparator) {
  const auto items = Read("\tCore\t\tBasic\tSoften\t\n\t\tSet\tEffect\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].module, "Core");
  EXPECT_EQ(items[0].set, "Basic");
  EXPECT_EQ(items[0].effect, "Soften");
}

// An empty line ends the list even when good lines follow it. The file still counts as read, so
// opened is true although no item came back.
TEST_F(BatchSetFile, ReadingStopsAtTheFirstEmptyLine) {
  bool opened = false;
  EXPECT_TRUE(Read("\nM\tS\tE\n", &opened).empty());
  EXPECT_TRUE(opened);
  // A lone "\r" ends a line too. A and B are read, the second "\r" in a row makes an empty line,
  // and C is never reached.
  EXPECT_EQ(Read("M\tS\tA\rM\tS\tB\r\rM\tS\tC\n").size(), 2u);
  EXPECT_EQ(Read("M\tS\tA\r\n\r\nM\tS\tC\n").size(), 1u);
  const auto last = Read("M\tS\tA\nM\tS\tB");
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].effect, "B") << "a last line without a line end";
}

// Only 1 (reveal) and 2 (hide) have a label; any other mask mode would show as no
// mask and vanish from the line written again, so it reads as no mask.
TEST_F(BatchSetFile, AnUnknownMaskModeReadsAsNoMaskAndSurvivesWritingAgain) {
  // "12" shows that the whole field is read as a number: taking only its first digit would give 1,
  // the reveal mode.
  for (const char* mask : {"12", "-1", "3"}) {
    SCOPED_TRACE(mask);
    const auto items = Read(std::string("M\tS\tA\t(x)\t0\t0\t0\t0\t0\tn\t") + mask + "\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].maskMode, kMaskNone);
    std::vector<TesselaAction> again;
    // Writes the item and parses the text again without a file, so the mode must be the same after
    // a full round trip.
    ParseBatchSetText(FormatBatchSetLine(items[0], 72, kRulerInches), again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].maskMode, items[0].maskMode);
  }
}

// A damaged size stays visible to the run, which refuses it, instead of turning into
// "no resize" and a run that reports success without the size its line asked for.
TEST_F(BatchSetFile, SizesThatAreNotFiniteAreKeptForTheRunToRefuse) {
  // Both odd values must arrive as they are. The checks use isinf and isnan because nan equals
  // nothing, not even itself, and EXPECT_EQ could not match it.
  const auto items = Read("M\tS\tA\tl\t0\t0\tinf\tnan\t300\tn\n");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(items[0].resize);
  EXPECT_TRUE(std::isinf(items[0].resize->width));
  EXPECT_TRUE(std::isnan(items[0].resize->height));
  EXPECT_EQ(items[0].resize->resolution, 300);
  // Comparing nan with zero by "greater than" is false, so a reader that looked only for a value
  // above zero would lose this size.
  const auto onlyNan = Read("M\tS\tA\tl\t0\t0\tnan\t0\t0\ty\n");
  ASSERT_EQ(onlyNan.size(), 1u);
  EXPECT_TRUE(onlyNan[0].resize) << "a line whose only size is damaged still asks for a resize";
}

TEST_F(BatchSetFile, AMissingFileOrOneThatIsNotAFileLeavesTheListAlone) {
  const std::string folder = path_ + ".folder", pipe = path_ + ".pipe";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Opening a pipe for reading normally waits for a writer, and "/dev/zero" never comes to an end.
  // A reader that did not tell these from regular files would hang here and not just fail.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {path_ + ".missing", folder, pipe, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // The list starts with one item, so a reader that cleared it before finding out that the path
    // is no good would be caught.
    std::vector<TesselaAction> items(1);
    EXPECT_FALSE(ReadBatchSetFile(path, items));
    EXPECT_EQ(items.size(), 1u);
  }
  ::rmdir(folder.c_str());
  std::remove(pipe.c_str());
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

namespace fs = std::filesystem;
using enginetest::LogCapture;

// Every item shares the same module and set, which is why the expected strings below all begin
// with "Tessela Core 2" and "Basic".
TesselaAction Item(const char* effect, std::optional<ResizeSpec> resize = {}, int32_t mask = kMaskNone) {
  TesselaAction item;
  item.module = "Tessela Core 2";
  item.set = "Basic";
  item.effect = effect;
  item.resize = resize;
  item.maskMode = mask;
  return item;
}

// The arguments stand in the order of the number fields in a file line: pixel width, pixel height,
// width, height, resolution, resample.
ResizeSpec Size(int32_t pw, int32_t ph, double w, double h, double res, bool resample = false) {
  return ResizeSpec{pw, ph, w, h, res, resample};
}

// A file that cannot be opened gives an empty string, so comparing the result with non-empty text
// also proves that the file is there.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream dies at the end of the statement, so the file is complete and closed when Put
// returns.
void Put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Width and height are held in points, 72 to the inch. 504 points are 7 inches, 17.78 centimetres
// or 42 picas of 12 points. Percent and an unknown unit fall back to inches.
TEST(BatchSetLabel, SizesFollowTheRulerUnit) {
  const struct {
    int32_t unit;
    ResizeSpec spec;
    double documentResolution;
    const char* label;
  } cases[] = {
      {kRulerPixels, Size(0, 0, 504, 0, 0), 72, "(W=504)"},
      {kRulerCentimetres, Size(0, 0, 504, 0, 0), 72, "(W=17.78 cm)"},
      {kRulerMillimetres, Size(0, 0, 504, 0, 0), 72, "(W=177.8 mm)"},
      {kRulerPoints, Size(0, 0, 504, 0, 0), 72, "(W=504 pt)"},
      {kRulerPicas, Size(0, 0, 504, 0, 0), 72, "(W=42 p)"},
      {kRulerInches, Size(0, 0, 504, 0, 0), 72, "(W=7 in)"},
      {kRulerPercent, Size(0, 0, 504, 0, 0), 72, "(W=7 in)"},
      {0, Size(0, 0, 504, 0, 0), 72, "(W=7 in)"},
      // The spec's own resolution wins over the document's, for pixels too.
      {kRulerPixels, Size(0, 0, 360, 144, 300), 72, "(W=1500H=600 res=300)"},
      {kRulerPixels, Size(0, 0, 360, 0, 0), 150, "(W=750)"},
      {kRulerInches, Size(0, 0, 360, 0, 300), 72, "(W=5 in res=300)"},
      {kRulerInches, Size(1200, 0, 0, 0, 0), 72, "(W=1200)"},
      {kRulerCentimetres, Size(640, 480, 0, 612.3456, 0), 72, "(W=640H=480H=21.6022 cm)"},
      {kRulerInches, Size(0, 0, 0, 0, 0, true), 72, "()"},  // a spec with no value still shows its brackets
  };
  // With the ruler in pixels, points are converted by resolution: 360 points are 5 inches, so 1500
  // pixels at the spec's 300 but 750 at the document's 150 when the spec has none. Values given as
  // pixels are shown as they are, whatever the unit. Numbers keep six significant digits: 612.3456
  // points are 21.602192 centimetres, shown as 21.6022.
  for (const auto& c : cases) {
    EXPECT_EQ(OptionsLabel(Item("E", c.spec), c.documentResolution, c.unit), c.label)
        << "unit " << c.unit << " label " << c.label;
  }
}

// The tab depends on the item having a size or a mask mode other than none, not on the options
// text. That is why mode 7 gives a label that ends in a bare tab.
TEST(BatchSetLabel, NamesOnThreeLinesThenTheOptionsAfterATab) {
  const struct {
    TesselaAction item;
    const char* label;
  } cases[] = {
      {Item("Soften"), "Tessela Core 2\nBasic\nSoften"},
      {Item("Soften", {}, kMaskReveal), "Tessela Core 2\nBasic\nSoften\t(Show)"},
      {Item("Soften", {}, kMaskHide), "Tessela Core 2\nBasic\nSoften\t(Hide)"},
      {Item("Soften", {}, 7), "Tessela Core 2\nBasic\nSoften\t"},  // an unknown mode shows nothing
      {Item("Soften", Size(1200, 0, 0, 0, 0), kMaskHide), "Tessela Core 2\nBasic\nSoften\t(W=1200)(Hide)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatItemLabel(c.item, 72, kRulerInches), c.label);
}

// Each test gets its own user folder (HOME) so the store starts empty.
class BatchSetStore : public ::testing::Test {
 protected:
  // HOME has to change before BatchSetFolder is called, since the folder is found and made under
  // it. wx_ is a member and so is already set up when this runs.
  void SetUp() override {
    const char* home = std::getenv("HOME");
    oldHome_ = home != nullptr ? home : "";
    std::string pattern = (fs::temp_directory_path() / "batch-home-XXXXXX").string();
    // mkdtemp replaces the X's in the string it is given, so it needs a writable buffer, and home_
    // may be taken from pattern only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
    folder_ = BatchSetFolder();
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    std::error_code ignored;
    // The error_code form does not throw, so a folder that cannot be removed does not fail the
    // test during teardown.
    fs::remove_all(home_, ignored);
  }
  // The names are sorted because a directory has no fixed order. Hidden files are included, so a
  // temporary file left behind by a save shows up whatever it is called.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  wxInitializer wx_;  // the standard paths ask the application's traits
  std::string oldHome_;
  fs::path home_;
  fs::path folder_;
};

TEST_F(BatchSetStore, FolderIsMadeUnderTheUserConfigFolder) {
  // The empty last part gives the path a trailing separator. Paths compare part by part, so a
  // folder returned without that separator would not be equal.
  EXPECT_EQ(folder_, home_ / "Corvane" / "Tessela" / "BatchSets" / "");
  EXPECT_TRUE(fs::is_directory(folder_));
}

// The label is made for the ruler unit, here inches, but the number fields stay in points: "5 in"
// stands beside 360. A mask without a size still needs five zeros and an "n", because the mask
// mode is read from the eleventh field.
TEST_F(BatchSetStore, EachFormIsWrittenByteForByte) {
  const struct {
    TesselaAction item;
    const char* line;
  } cases[] = {
      {Item("Soften"), "Tessela Core 2\tBasic\tSoften\n"},
      {Item("Big", Size(1200, 0, 0, 0, 0)), "Tessela Core 2\tBasic\tBig\t(W=1200)\t1200\t0\t0\t0\t0\tn\n"},
      {Item("Print", Size(0, 0, 360, 0, 300, true)),
       "Tessela Core 2\tBasic\tPrint\t(W=5 in res=300)\t0\t0\t360\t0\t300\ty\n"},
      {Item("Hidden", {}, kMaskHide), "Tessela Core 2\tBasic\tHidden\t(Hide)\t0\t0\t0\t0\t0\tn\t2\n"},
      {Item("Both", Size(640, 480, 0, 0, 0), kMaskReveal),
       "Tessela Core 2\tBasic\tBoth\t(W=640H=480)(Show)\t640\t480\t0\t0\t0\tn\t1\n"},
      // Six significant digits: the size loses precision in the file.
      {Item("Odd", Size(0, 0, 612.3456, 0, 0)), "Tessela Core 2\tBasic\tOdd\t(W=8.5048 in)\t0\t0\t612.346\t0\t0\tn\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SaveBatchSet("one", {c.item}, 72, kRulerInches));
    EXPECT_EQ(Slurp(folder_ / "one.tss"), c.line);
  }
}

// The sizes fit in six significant digits, so they can come back exactly. D is written with five
// zeros and must load without a size, while E shows that a resolution alone is enough to make one.
TEST_F(BatchSetStore, SavedSetsLoadBackInOrder) {
  const std::vector<TesselaAction> saved = {
      Item("A"), Item("B", Size(1200, 800, 0, 0, 0, true)), Item("C", Size(0, 0, 360, 144, 300)),
      Item("D", {}, kMaskHide), Item("E", Size(0, 0, 0, 0, 240), kMaskReveal)};
  // The resolution and the ruler unit shape only the label, so centimetres here must not alter the
  // sizes loaded below.
  ASSERT_TRUE(SaveBatchSet("Round trip", saved, 300, kRulerCentimetres));
  std::vector<TesselaAction> loaded;
  ASSERT_TRUE(LoadBatchSet("Round trip", loaded));
  ASSERT_EQ(loaded.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i].effect);
    EXPECT_EQ(loaded[i].module, saved[i].module);
    EXPECT_EQ(loaded[i].set, saved[i].set);
    EXPECT_EQ(loaded[i].effect, saved[i].effect);
    EXPECT_EQ(loaded[i].resize, saved[i].resize);
    EXPECT_EQ(loaded[i].maskMode, saved[i].maskMode);
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Round trip.tss"}) << "no temporary file is left";
}

TEST_F(BatchSetStore, SavingReplacesTheWholeFile) {
  ASSERT_TRUE(SaveBatchSet("s", {Item("A"), Item("B"), Item("C")}, 72, kRulerInches));
  // The second set is shorter than the first, so lines left over from the old file would show.
  ASSERT_TRUE(SaveBatchSet("s", {Item("Z")}, 72, kRulerInches));
  EXPECT_EQ(Slurp(folder_ / "s.tss"), "Tessela Core 2\tBasic\tZ\n");
}

// A tab or a line end inside a name would split the line into other fields or lines when it is
// read back, so the save is refused as a whole.
TEST_F(BatchSetStore, NamesWithTabsOrLineEndsAreNotWritten) {
  Put(folder_ / "s.tss", "old\n");
  TesselaAction tab = Item("A\tB");
  TesselaAction feed = Item("A");
  feed.set = "Line\nbreak";
  for (const TesselaAction& item : {tab, feed}) {
    LogCapture log;
    // The good item comes first: a save that wrote items as it checked them would already have
    // touched the file before it met the bad one.
    EXPECT_FALSE(SaveBatchSet("s", {Item("fine"), item}, 72, kRulerInches));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Cannot save the batch set"), std::string::npos) << log.errors[0];
    EXPECT_EQ(Slurp(folder_ / "s.tss"), "old\n");
  }
}

// A write that fails part way (the file-size limit here) must leave the set that was
// there, and no temporary file.
TEST_F(BatchSetStore, AFailedWriteLeavesTheOldFile) {
  const std::string old = "Tessela Core 2\tBasic\tOld\n";
  Put(folder_ / "kept.tss", old);
  std::vector<TesselaAction> many;
  // Each line takes 70 bytes, so the limit of 100 set below falls inside the second line, after
  // some of the data could already have been written.
  for (int i = 0; i < 50; ++i) many.push_back(Item("A rather long effect name to pass the size limit"));

  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
  // SaveBatchSet can report, so this must come before the limit is lowered.
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered; a process may raise that again up to its hard limit without
  // special rights.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is restored, so that the test's own output
  // is not subject to it.
  const bool saved = SaveBatchSet("kept", many, 72, kRulerInches);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(Slurp(folder_ / "kept.tss"), old);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kept.tss"});
}

TEST_F(BatchSetStore, SavingOverAFolderFailsAndLeavesIt) {
  fs::create_directory(folder_ / "folder.tss");
  // A file inside makes the folder non-empty, so neither a rename over it nor a plain remove can
  // succeed.
  Put(folder_ / "folder.tss" / "inside", "x");
  EXPECT_FALSE(SaveBatchSet("folder", {Item("A")}, 72, kRulerInches));
  EXPECT_FALSE(DeleteBatchSet("folder"));
  EXPECT_EQ(Slurp(folder_ / "folder.tss" / "inside"), "x");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"folder.tss"});
}

TEST_F(BatchSetStore, DeleteRemovesOnlyAnExistingSet) {
  ASSERT_TRUE(SaveBatchSet("gone", {Item("A")}, 72, kRulerInches));
  EXPECT_TRUE(DeleteBatchSet("gone"));
  EXPECT_FALSE(fs::exists(folder_ / "gone.tss"));
  // Deleting a set that is no longer there is reported as a failure, not as work already done.
  EXPECT_FALSE(DeleteBatchSet("gone"));
  std::vector<TesselaAction> items(2);
  EXPECT_FALSE(LoadBatchSet("gone", items));
  EXPECT_EQ(items.size(), 2u);
}

// The listing goes by names alone, so empty files count. "tss" lacks the dot and "notes.txt" has
// another extension; neither is a set.
TEST_F(BatchSetStore, ListingYieldsSetNamesWithoutTheExtension) {
  Put(folder_ / "Portraits.tss", "");
  Put(folder_ / "Night sky.tss", "");
  fs::create_directory(folder_ / "Folder.tss");  // folders count like files
  Put(folder_ / "notes.txt", "");
  Put(folder_ / "tss", "");
  // Names the other operations would refuse cannot be offered.
  Put(folder_ / ".hidden.tss", "");
  Put(folder_ / "bell\x07.tss", "");
  std::vector<std::string> names = ListBatchSets();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Night sky", "Portraits"}));
}

TEST_F(BatchSetStore, AnEntryNamedOnlyTheExtensionEndsTheListing) {
  // What comes before ".tss" in the directory's own order is listed, nothing after;
  // sets are added until at least one comes after it in that order.
  for (const char* name : {"a.tss", ".tss", "b.tss"}) Put(folder_ / name, "");
  std::vector<std::string> before;
  size_t after = 0;
  // The directory's order cannot be chosen, so it is read again after each added file. If ".tss"
  // came last, the test would pass without proving that the listing stops there.
  for (int extra = 0; after == 0 && extra < 100; ++extra) {
    Put(folder_ / ("extra " + std::to_string(extra) + ".tss"), "");
    before.clear();
    after = 0;
    bool ended = false;
    DIR* dir = opendir(folder_.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
      const std::string file = entry->d_name;
      if (file == ".tss") {
        ended = true;
      } else if (file.size() > 4 && file.ends_with(".tss")) {
        if (ended)
          ++after;
        else
          before.push_back(file.substr(0, file.size() - 4));
      }
    }
    closedir(dir);
  }
  ASSERT_GT(after, 0u) << "the directory always lists \".tss\" last";
  // Not sorted: the listing must give the same names in the directory's own order.
  EXPECT_EQ(ListBatchSets(), before);
}

TEST_F(BatchSetStore, AFolderThatCannotBeOpenedListsNothing) {
  // A plain file takes the folder's name, so the folder cannot simply be made again when the
  // listing starts.
  fs::remove_all(folder_);
  Put(home_ / "Corvane" / "Tessela" / "BatchSets", "a file where the folder belongs");
  BatchSetListing listing;
  EXPECT_EQ(listing.Next(), "");
  // The empty string marks the end, and asking again after the end must give it again.
  EXPECT_EQ(listing.Next(), "");
}

// Names typed by the user that would reach a file outside the folder, or a hidden
// one, are refused by every operation, and nothing is read, written or removed.
TEST_F(BatchSetStore, HostileNamesAreRefusedByEveryOperation) {
  // The names are std::string and not char pointers so that one can hold a zero byte; its length
  // of 8 is given because a C string would stop after "nul".
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"../outside", "path separator"},
      {"sub/inside", "path separator"},
      {"/tmp/absolute", "path separator"},
      {"back\\slash", "path separator"},
      {"..", "\"..\""},
      {"a..b", "\"..\""},
      {".", "start with a dot"},
      {".hidden", "start with a dot"},
      {"", "empty"},
      {"line\nfeed", "control characters"},
      {"tab\there", "control characters"},
      {std::string("nul\0byte", 8), "control characters"},
      {"del\x7F", "control characters"},
      {std::string(260, 'n'), "too long"},
  };
  // Bait at every place an unchecked name would lead to.
  fs::create_directories(folder_ / "sub");
  const std::string bait = "Tessela Core 2\tBasic\tBait\n";
  // With ".tss" added, ".." leads to "...tss", "." to "..tss" and the empty name to ".tss", so
  // each of these has a file that a missing check would read, overwrite or delete.
  for (const fs::path& place : {folder_ / ".." / "outside.tss", folder_ / "sub" / "inside.tss", folder_ / "...tss",
                                folder_ / ".hidden.tss", folder_ / ".tss", folder_ / "a..b.tss"})
    Put(place, bait);
  Put(folder_ / "..tss", bait);

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "name \"" << c.name << "\"");
    LogCapture log;
    std::vector<TesselaAction> items(1);
    EXPECT_FALSE(LoadBatchSet(c.name, items));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_FALSE(SaveBatchSet(c.name, {Item("Written")}, 72, kRulerInches));
    EXPECT_FALSE(DeleteBatchSet(c.name));
    // One message for each refused call, in the order load, save, delete, which the loop below
    // relies on.
    ASSERT_EQ(log.errors.size(), 3u);
    const char* operations[] = {"load", "save", "delete"};
    for (size_t i = 0; i < 3; ++i) {
      // Finding the text at position 0 means that the message begins with it.
      EXPECT_EQ(log.errors[i].find(std::string("Cannot ") + operations[i] + " the batch set"), 0u) << log.errors[i];
      EXPECT_NE(log.errors[i].find(c.reason), std::string::npos) << log.errors[i];
      EXPECT_EQ(log.errors[i].find_first_of("\n\t"), std::string::npos) << "control characters are escaped";
    }
    EXPECT_EQ(BatchSetNameProblem(c.name).empty(), false);
  }
  for (const fs::path& place : {folder_ / ".." / "outside.tss", folder_ / "sub" / "inside.tss", folder_ / "...tss",
                                folder_ / ".hidden.tss", folder_ / ".tss", folder_ / "a..b.tss", folder_ / "..tss"})
    EXPECT_EQ(Slurp(place), bait) << place;
  EXPECT_FALSE(fs::exists("/tmp/absolute.tss"));
  // Ordinary names with dots, blanks and 8-bit letters are fine.
  for (const char* name : {"v1.2", "Night sky", "\xC9t\xE9", "trailing."}) EXPECT_EQ(BatchSetNameProblem(name), "");
}

}  // namespace
}  // namespace varnex
