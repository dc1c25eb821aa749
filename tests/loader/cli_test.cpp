// The `tessela plugins` and `tessela settings` commands.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "tessela/hostapp/host.h"

namespace {

// Runs the command-line program through a shell and checks its exit status and what it prints.
// Tessela builds and runs one command and returns a RunResult; Has then looks for fragments of the
// text, so the tests do not depend on the whole layout. Between them the tests list plug-ins,
// resolve settings from several sources and describe built-in commands. A mistake in the options
// is expected to exit with 2, a lookup that finds nothing with 1.
struct RunResult {
  int status;
  std::string output;
};

// Runs the program with a clean configuration folder so a user's file plays no part.
RunResult Tessela(const std::string& arguments, const std::string& env = "") {
  // The env text lands among the NAME=value words that precede the program, so it can set more
  // variables. Arguments reach the shell as they are: callers quote paths and names with spaces
  // themselves. Standard error joins the captured output because the tests look for error messages
  // there.
  const std::string command = "env XDG_CONFIG_HOME=" + ::testing::TempDir() + "tessela-cli-config " + env +
                              " '" + TESSELA_CLI + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  int status = pclose(pipe);
  // The exit code has a meaning only after a normal exit. An end by a signal becomes -1, like a
  // failed popen, and matches no status the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PluginsCommand, ListsKindNameCategoryEventAndFailures) {
  RunResult r = Tessela(std::string("plugins --check --plugins '") + LOADER_PLUGIN_DIR + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "Plug-ins in " + std::string(LOADER_PLUGIN_DIR))) << r.output;
  EXPECT_TRUE(Has(r.output, "filter      Loader Filter")) << r.output;
  EXPECT_TRUE(Has(r.output, "Loader Tests      'LdM2' \"Loader Multi Two\"")) << r.output;
  EXPECT_TRUE(Has(r.output, "automation  Loader Multi One...")) << r.output;
  // The match runs across the line break, so this plug-in must be the first one under the heading.
  EXPECT_TRUE(Has(r.output, "Not loaded:\n  Loader Missing Dependency...")) << r.output;
  EXPECT_TRUE(Has(r.output, "libtessela_test_dependency.so")) << r.output;
  // A plug-in that failed to load must not also appear among the usable ones.
  EXPECT_FALSE(Has(r.output, "automation  Loader Missing Dependency")) << r.output;
}

// Without --check the listing comes from the property lists alone: a library whose
// dependency is missing is listed like the others (nothing was loaded to find
// out), and the listing says how to find out.
TEST(PluginsCommand, ListsFromThePropertyListsWithoutLoadingCode) {
  RunResult r = Tessela(std::string("plugins --plugins '") + LOADER_PLUGIN_DIR + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "automation  Loader Missing Dependency...")) << r.output;
  EXPECT_TRUE(Has(r.output, "automation  Loader Refuser...")) << r.output;
  EXPECT_FALSE(Has(r.output, "Not loaded:")) << r.output;
  EXPECT_TRUE(Has(r.output, "--check also loads each one")) << r.output;
}

TEST(PluginsCommand, HostOptionsReachThePlugIns) {
  RunResult elements = Tessela(std::string("plugins --check --host-name 'Tessela Photo Elements' --plugins '") +
                         LOADER_PLUGIN_DIR + "'");
  EXPECT_TRUE(Has(elements.output, "Loader Refuser... (")) << elements.output;
  EXPECT_TRUE(Has(elements.output, "refused this host (code -30900)")) << elements.output;

  // The folder comes from the environment here instead of --plugins. Version 9 is just below the
  // 10 that the refuser asks for.
  RunResult old = Tessela("plugins --check --host-version 9", std::string("TESSELA_PLUGIN_DIR='") + LOADER_PLUGIN_DIR + "'");
  EXPECT_TRUE(Has(old.output, "refused this host (code -30900)")) << old.output;

  // This run also covers the --plugins=DIR spelling, with the value joined to the option.
  RunResult menu = Tessela(std::string("plugins --menu --plugins=") + LOADER_PLUGIN_DIR);
  EXPECT_TRUE(Has(menu.output, "Loader Multi One...")) << menu.output;
  EXPECT_FALSE(Has(menu.output, "Loader Filter")) << menu.output;  // hidden

  RunResult bad = Tessela("plugins --host-version x");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Has(bad.output, "--host-version")) << bad.output;
  RunResult missing = Tessela("plugins --plugins");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(Has(missing.output, "--plugins: 1 required DIR missing")) << missing.output;
}

TEST(SettingsCommand, FileThenSetThenOptions) {
  const std::string path = ::testing::TempDir() + "tessela-cli-settings.conf";
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(path) << "hostName = From File\nversionMajor = 8\nshowToolTips = false\n";
  // Each source decides one value: versionMajor goes from 8 in the file to 11 by --setting,
  // hostName is replaced by its own option, and showToolTips keeps the file's false.
  RunResult r = Tessela("settings --config " + path + " --setting versionMajor=11 --host-name 'From Option'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "hostName = From Option\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "versionMajor = 11\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "showToolTips = false\n")) << r.output;
  RunResult bad = Tessela("settings --setting nonsense=1");
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Has(bad.output, "unknown setting \"nonsense\"")) << bad.output;
  std::remove(path.c_str());
}

}  // namespace

namespace {

namespace hostapp = tessela::hostapp;

TEST(CommandsCommand, ListsTheBuiltInCommandsWithTheirKeys) {
  RunResult all = Tessela("commands");
  EXPECT_EQ(all.status, 0) << all.output;
  // Every built-in command of the host is listed under its name with its event.
  for (const hostapp::CommandDef* def : hostapp::AllCommands())
    EXPECT_TRUE(Has(all.output, std::string(def->name) + "  " + hostapp::IDText(def->event))) << def->name;

  // A key's range is shown with the unit it is checked in.
  RunResult blur = Tessela("commands GsnB");
  EXPECT_EQ(blur.status, 0) << blur.output;
  EXPECT_TRUE(Has(blur.output, "0.1..250 pixels")) << blur.output;
  RunResult fade = Tessela("commands Fade");
  EXPECT_TRUE(Has(fade.output, "0..100 percent")) << fade.output;

  // The command line itself is well formed, so the status is 1 and not the 2 of a usage mistake.
  RunResult unknown = Tessela("commands noSuchEventAnywhere");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(Has(unknown.output, "no built-in command \"noSuchEventAnywhere\"")) << unknown.output;
}

}  // namespace
