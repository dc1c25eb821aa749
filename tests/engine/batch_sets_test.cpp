// Reading batch-set files: line ends, field splitting, the three line forms and the
// lines that are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/batch_sets.h"

namespace varnex {
namespace {

class BatchSetFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  std::vector<TesselaAction> Read(const std::string& content, bool* opened = nullptr) {
    {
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
  EXPECT_EQ(items[0].resolved, nullptr);
}

TEST_F(BatchSetFile, TenFieldsCarryASizeAndElevenAMask) {
  const auto items = Read(
      "M\tS\tA\t(W=1200)\t1200\t0\t0\t0\t0\tn\r\n"
      "M\tS\tB\t(W=5 in res=300)\t0\t0\t360\t0\t300\ty\r\n"
      "M\tS\tC\t(Hide)\t0\t0\t0\t0\t0\tn\t2\r\n"
      "M\tS\tD\tlabel\t0\t0\t0\t0\t0\ty\n"
      "M\tS\tE\tlabel\t12abc\tx\t1.5e1\t0\t0\tY\t1\textra\n"
      "M\tS\tF\tonly a label\t640\n");
  ASSERT_EQ(items.size(), 6u);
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
  ASSERT_TRUE(items[4].resize);
  EXPECT_EQ(items[4].resize->pixelWidth, 12) << "leading number of the field";
  EXPECT_EQ(items[4].resize->pixelHeight, 0);
  EXPECT_EQ(items[4].resize->width, 15);
  EXPECT_FALSE(items[4].resize->resample) << "only a lower-case y";
  EXPECT_EQ(items[4].maskMode, kMaskReveal);
  EXPECT_FALSE(items[5].resize) << "lines of 4 to 9 fields keep only the names";
}

TEST_F(BatchSetFile, RunsOfTabsAreOneSeparator) {
  const auto items = Read("\tCore\t\tBasic\tSoften\t\n\t\tSet\tEffect\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].module, "Core");
  EXPECT_EQ(items[0].set, "Basic");
  EXPECT_EQ(items[0].effect, "Soften");
}

TEST_F(BatchSetFile, ReadingStopsAtTheFirstEmptyLine) {
  bool opened = false;
  EXPECT_TRUE(Read("\nM\tS\tE\n", &opened).empty());
  EXPECT_TRUE(opened);
  EXPECT_EQ(Read("M\tS\tA\rM\tS\tB\r\rM\tS\tC\n").size(), 2u);
  EXPECT_EQ(Read("M\tS\tA\r\n\r\nM\tS\tC\n").size(), 1u);
  const auto last = Read("M\tS\tA\nM\tS\tB");
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].effect, "B") << "a last line without a line end";
}

TEST_F(BatchSetFile, AMissingFileOrOneThatIsNotAFileLeavesTheListAlone) {
  const std::string folder = path_ + ".folder", pipe = path_ + ".pipe";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {path_ + ".missing", folder, pipe, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::vector<TesselaAction> items(1);
    EXPECT_FALSE(ReadBatchSetFile(path, items));
    EXPECT_EQ(items.size(), 1u);
  }
  ::rmdir(folder.c_str());
  std::remove(pipe.c_str());
}

}  // namespace
}  // namespace varnex
