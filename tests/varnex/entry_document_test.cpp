// Whole Varnex calls on a document: the depth guard and the run log of a call.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varnex_host.h"

namespace {

namespace fs = std::filesystem;
using varnex_test::VarnexHost;

// What a call ends with when everything before the catalogue worked: the catalogue
// finds no module.
constexpr SPErr kNoModules = 1;

// The cases sit on both sides of each limit: host 7 refuses 16 bits but takes 8, and host 8
// already takes 16. Getting kNoModules shows that the call went past the depth guard.
TEST(VarnexEntry, SixteenBitDocumentsNeedHostVersion8) {
  const struct {
    int version, depth;
    SPErr expected;
  } cases[] = {
      {7, 16, kDepthNotSupported},
      {7, 8, kNoModules},
      {8, 16, kNoModules},
      {13, 16, kNoModules},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.version << ", " << c.depth << "-bit");
    VarnexHost v(c.version);
    v.OpenDocument(c.depth);
    EXPECT_EQ(v.Play(kDialogSilent), c.expected);
  }
}

// A blank line in the middle or at the end is kept as an empty string, but the final newline adds
// no extra entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The run log of one call, without time stamps (every line must carry one).
std::vector<std::string> LoggedCall(VarnexHost& v, int32_t dialogOption) {
  const fs::path log = varnex_test::UserHome() / "CVVarnex-Log.txt";
  { std::ofstream(log, std::ios::trunc) << ""; }
  // The result is not checked here, since the log itself carries it in its "Return value" line.
  v.Play(dialogOption);
  std::vector<std::string> lines;
  // The whole line must match. An empty line is let through without a stamp, because one follows
  // the exit line of a call; any other unstamped line fails the test and is left out of the
  // result.
  const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: (.*))");
  for (const std::string& line : Lines(varnex_test::ReadFile(log))) {
    std::smatch m;
    if (line.empty())
      lines.push_back("");
    else if (std::regex_match(line, m, stamped))
      lines.push_back(m[1]);
    else
      ADD_FAILURE() << "line without time stamp: " << line;
  }
  // With the file gone, later calls in this process run without a log again.
  fs::remove(log);
  return lines;
}

TEST(VarnexEntry, RunLogTracesTheCall) {
  VarnexHost v;
  v.OpenDocument(8, 600, 300);  // 144 x 72 points at 300 ppi
  const std::vector<std::string> lines = LoggedCall(v, kDialogSilent);
  const std::vector<std::string> expected = {
      "CV Varnex entry: PS Photoshop/Do It",
      "Photoshop 13.0.0 x64",
      "Initial Image: 144 x 72 (300 ppi) 8-bit RGB",
      "Error: No Tessela modules available.",
      "Return value: 1",
      "CV Varnex exit:  PS Photoshop/Do It",
      "",
  };
  EXPECT_EQ(lines, expected);
}

// The same host and depth as the refused case above, so the logged -30914 is kDepthNotSupported.
// The call stops before the catalogue, hence no "Error:" line, yet the exit line is still written.
// At 300 ppi, 72 pixels are 72 * 72 / 300 = 17.28 points.
TEST(VarnexEntry, DepthGuardStillLogsEntryVersionAndImage) {
  VarnexHost v(7);
  v.OpenDocument(16, 72, 72);
  const std::vector<std::string> lines = LoggedCall(v, kDialogSilent);
  const std::vector<std::string> expected = {
      "CV Varnex entry: PS Photoshop/Do It",
      "Photoshop 7.0.0 x64",
      "Initial Image: 17.28 x 17.28 (300 ppi) 16-bit RGB",
      "Return value: -30914",
      "CV Varnex exit:  PS Photoshop/Do It",
      "",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
