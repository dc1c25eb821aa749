// Host settings from files and assignments.
#include <cstdio>
#include <fstream>

#include "suite_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Covers the two ways settings reach a host, a whole file and a single key=value assignment, along
// with the listing that turns them back into text. The file tests write a small file, load it into
// a default HostSettings and look at the fields or at the exception text. Bad input is reported by
// throwing HostFailure, and a rejected file must leave the settings as they were.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(path) << text;
  return path;
}

TEST(Settings, AFileOverridesTheDefaults) {
  const std::string path = WriteFile("tessela-settings-good.conf",
                                     "# a host of an older version\n"
                                     "hostName = \"Tessela Photo Elements\"\n"
                                     "version = 7.0.1\n"
                                     "\n"
                                     "rulerUnits = rulerInches\n"
                                     "openNewDocsAsTabs = no\n"
                                     "askWhenPastingMismatch = OFF\n"
                                     "colorSettingsName =   Europe General Purpose 3  \n");
  HostSettings s;
  LoadSettingsFile(path, s);
  EXPECT_EQ(s.hostName, "Tessela Photo Elements");
  EXPECT_EQ(s.versionMajor, 7);
  EXPECT_EQ(s.versionMinor, 0);
  EXPECT_EQ(s.versionFix, 1);
  // With no buildNumber given, the text is put together from the three version parts.
  EXPECT_EQ(s.BuildNumberText(), "7.0.1");
  EXPECT_EQ(s.rulerUnits, C("RrIn"));
  EXPECT_FALSE(s.openNewDocsAsTabs);
  EXPECT_FALSE(s.askWhenPastingMismatch);
  // The file does not mention this key, so it keeps its default.
  EXPECT_TRUE(s.askWhenOpeningMismatch);
  EXPECT_EQ(s.colorSettingsName, "Europe General Purpose 3");
  std::remove(path.c_str());
}

TEST(Settings, MistakesNameTheFileLineAndKeyAndChangeNothing) {
  // Pairs of file text and a fragment the error must contain. The first has a valid hostName
  // before the bad second line, so it also shows that loading is all or nothing: X must not stick.
  const std::pair<const char*, const char*> cases[] = {
      {"hostName = X\nversionMajor = ten\n", ":2: setting versionMajor"},
      {"showToolTips = maybe\n", ":1: setting showToolTips"},
      {"rulerUnits = furlongs\n", "not a ruler unit"},
      {"colour = red\n", "unknown setting \"colour\""},
      {"just words\n", "is not key=value"},
      {"version = 1.2.3.4\n", "too many parts"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string path = WriteFile("tessela-settings-bad.conf", text);
    HostSettings s;
    try {
      LoadSettingsFile(path, s);
      // ADD_FAILURE does not leave the test, so the remaining cases still run and the file is
      // removed.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const HostFailure& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.hostName, HostSettings().hostName) << "changed by a rejected file";
    std::remove(path.c_str());
  }
  HostSettings s;
  EXPECT_THROW(LoadSettingsFile(::testing::TempDir() + "no-such-settings-file.conf", s), HostFailure);
}

TEST(Settings, AssignmentsAndTheirListing) {
  HostSettings s;
  ApplySetting(s, "versionMajor=12");
  // Spaces around the key and around the value are dropped, while the one inside the name stays.
  ApplySetting(s, " hostName = Tessela Elements ");
  ApplySetting(s, "rulerUnits=mm");
  ApplySetting(s, "buildNumber=12.0.4 20120305.m.500 x64");
  EXPECT_EQ(s.versionMajor, 12);
  EXPECT_EQ(s.hostName, "Tessela Elements");
  // An explicit buildNumber is returned word for word in place of the text built from the version
  // parts.
  EXPECT_EQ(s.BuildNumberText(), "12.0.4 20120305.m.500 x64");
  EXPECT_THROW(ApplySetting(s, "versionMajor=-1"), HostFailure);
  EXPECT_THROW(ApplySetting(s, "versionMajor"), HostFailure);
  // Every listed setting reads back as it is listed.
  HostSettings copy;
  // Feeding the listing into a default object and comparing listings catches a setting that is
  // written in a form ApplySetting cannot read.
  for (const auto& [key, value] : ListSettings(s)) ApplySetting(copy, key + "=" + value);
  EXPECT_EQ(ListSettings(copy), ListSettings(s));
}

}  // namespace
}  // namespace tessela::hostapp::testing
