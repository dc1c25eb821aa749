// The tessela program reaches Varnex only through the host's events: the built
// binary needs no windowing library and holds none of Varnex's core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a command prints; the test fails when the command cannot be run.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return text;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

TEST(Program, LinksNeitherWindowingNorVarnexCore) {
  const std::string program = "'" + std::string(TESSELA_SHIPPED_DIR) + "/tessela'";
  const std::string needed = Output("readelf -d " + program);
  EXPECT_THAT(needed, HasSubstr("libtessela_host.so"));  // the listing is the one looked for
  EXPECT_THAT(needed, Not(HasSubstr("libwx")));
  const std::string symbols = Output("nm -C " + program);
  EXPECT_THAT(symbols, HasSubstr("tessela::cli::"));
  for (const char* core : {"varnex::LoadCatalogue", "varnex::ModuleCatalogue", "varnex::ApplyBatch",
                           "varnex::ReadRunParameters", "wxString"})
    EXPECT_THAT(symbols, Not(HasSubstr(core)));
}

}  // namespace
