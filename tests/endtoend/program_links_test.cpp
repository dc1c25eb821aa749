// The tessela program reaches Varnex only through the host's events: the built
// binary needs no windowing library and holds no code of Varnex's: the action-set
// format it reads and writes with the set-file command is the protocol library's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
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

// The lines of text that hold part, so that a failure shows those and not the whole
// symbol listing.
std::string LinesWith(const std::string& text, const std::string& part) {
  std::string lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) lines += line + "\n";
  return lines;
}

TEST(Program, LinksNeitherWindowingNorVarnex) {
  const std::string program = "'" + std::string(TESSELA_SHIPPED_DIR) + "/tessela'";
  const std::string needed = Output("readelf -d " + program);
  EXPECT_THAT(needed, HasSubstr("libtessela_host.so"));  // the listing is the one looked for
  EXPECT_THAT(needed, Not(HasSubstr("libwx")));
  const std::string symbols = Output("nm -C " + program);
  EXPECT_THAT(symbols, HasSubstr("tessela::cli::"));
  EXPECT_NE(LinesWith(symbols, "tessela::protocol::ParseActionSet"), "");
  for (const char* foreign : {"varnex::", "wxString"}) EXPECT_EQ(LinesWith(symbols, foreign), "") << foreign;
}

}  // namespace
