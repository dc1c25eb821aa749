/*
 * Checks the run log end to end against a real file at RunLogPath(). The file itself is the
 * switch: opening turns logging on only if it already exists as a regular file, so each test first
 * decides whether to create it. Opening replaces the process-wide wxLog target and turns verbose
 * output on, and closing undoes both. These are shared by the whole program, so every open needs
 * its close before the fixture goes away. The text is read back from disk after the closing call.
 */
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include "engine/run_log.h"
#include "user_folders.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;

// std::getline drops the line feed and yields nothing after a final one, so "a\n" gives one entry
// and "a\n\n" gives "a" and an empty one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A target that keeps the texts it receives in a vector owned by the test.
class Collector : public wxLog {
 public:
  explicit Collector(std::vector<std::string>& texts) : texts_(texts) {}

 protected:
  // This override gets the message before wxLog formats it, so the collected texts have no time
  // stamp and no "Error: " in front.
  void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
    texts_.push_back(msg.utf8_string());
  }

 private:
  std::vector<std::string>& texts_;
};

class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex_test::UserHome();
    path_ = fs::path(RunLogPath());
    fs::remove_all(path_);
  }
  // Closes once more even where the test has closed already, so an ASSERT that leaves a test early
  // can't leave the log open for the next one. remove_all also takes away the folder that one test
  // puts at this path.
  void TearDown() override {
    CloseRunLog();
    fs::remove_all(path_);
  }
  // Built before SetUp and destroyed after TearDown, so the library is up for every call on the
  // log.
  wxInitializer wx_;
  fs::path path_;
};

TEST_F(RunLogTest, LivesInTheDocumentsFolder) {
  const fs::path documents(wxStandardPaths::Get().GetDocumentsDir().utf8_string());
  EXPECT_EQ(path_, documents / "CVVarnex-Log.txt");
}

TEST_F(RunLogTest, WritesOneTimeStampedLinePerMessage) {
  { std::ofstream(path_) << "earlier run\n"; }
  OpenRunLog();
  ASSERT_TRUE(RunLogIsOpen());
  LogVerbose("CV Varnex entry: %s/%s", "PS Photoshop", "Do It");
  LogError("No Tessela modules available.");
  LogVerbose("CV Varnex exit:  %s/%s\n", "PS Photoshop", "Do It");
  CloseRunLog();

  const std::vector<std::string> lines = Lines(varnex_test::ReadFile(path_));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier run");  // appended, not replaced
  const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: )";
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "CV Varnex entry: PS Photoshop/Do It"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + "Error: No Tessela modules available."))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + "CV Varnex exit:  PS Photoshop/Do It"))) << lines[3];
  EXPECT_EQ(lines[4], "");  // the exit line's own line feed leaves an empty line
}

TEST_F(RunLogTest, VerboseLinesExistOnlyWhileTheLogIsOpen) {
  { std::ofstream(path_) << ""; }
  OpenRunLog();
  EXPECT_TRUE(wxLog::GetVerbose());
  CloseRunLog();
  EXPECT_FALSE(wxLog::GetVerbose());
  LogVerbose("after the run");
  // Still empty: opening and closing write nothing of their own, and the late verbose line is
  // dropped.
  EXPECT_EQ(varnex_test::ReadFile(path_), "");
}

TEST_F(RunLogTest, NoFileMeansNoTrace) {
  OpenRunLog();
  EXPECT_FALSE(RunLogIsOpen());
  EXPECT_FALSE(wxLog::GetVerbose());
  LogVerbose("nothing");
  CloseRunLog();
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(RunLogTest, FolderNamedLikeTheLogDoesNotSwitchLoggingOn) {
  fs::create_directories(path_);
  OpenRunLog();
  EXPECT_FALSE(RunLogIsOpen());
  EXPECT_FALSE(wxLog::GetVerbose());
}

// Opens are counted: two opens need two closes, and the first close only steps back. Exactly two
// lines in the file also show that the inner open doesn't make messages arrive twice.
TEST_F(RunLogTest, NestedCallSharesTheOuterLog) {
  { std::ofstream(path_) << ""; }
  OpenRunLog();
  OpenRunLog();  // Varnex entered again during its own run
  LogVerbose("inner");
  CloseRunLog();
  EXPECT_TRUE(RunLogIsOpen());
  LogVerbose("outer goes on");
  CloseRunLog();
  EXPECT_FALSE(RunLogIsOpen());
  const std::vector<std::string> lines = Lines(varnex_test::ReadFile(path_));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("outer goes on"), std::string::npos);
}

TEST_F(RunLogTest, ClosingRestoresTheTargetItReplaced) {
  { std::ofstream(path_) << ""; }
  wxLog* before = wxLog::GetActiveTarget();
  OpenRunLog();
  EXPECT_NE(wxLog::GetActiveTarget(), before);
  CloseRunLog();
  EXPECT_EQ(wxLog::GetActiveTarget(), before);
}

// Each chain sits in its own block so that it has ended before the next one starts. The collector
// receives both messages either way; PassMessages decides only whether the run log below it sees
// them too.
TEST_F(RunLogTest, ChainPassesToThePreviousTargetOnlyWhenAsked) {
  { std::ofstream(path_) << ""; }
  OpenRunLog();
  std::vector<std::string> collected;
  {
    cvLogChain chain(new Collector(collected));
    chain.PassMessages(false);
    LogError("kept from the file");
  }
  {
    cvLogChain chain(new Collector(collected));
    chain.PassMessages(true);
    LogError("reaches the file");
  }
  CloseRunLog();
  EXPECT_EQ(collected, (std::vector<std::string>{"kept from the file", "reaches the file"}));
  const std::string text = varnex_test::ReadFile(path_);
  EXPECT_EQ(text.find("kept from the file"), std::string::npos);
  EXPECT_NE(text.find("Error: reaches the file"), std::string::npos);
}

}  // namespace
}  // namespace varnex
