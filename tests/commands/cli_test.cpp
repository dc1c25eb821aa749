// The command-line program: play events on a file and save it, refuse to write
// anything after a failing event, show a file's properties.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome Tessela(const std::vector<std::string>& args, const std::string& dir) {
  std::string command = Quoted(std::string(TESSELA_PLUGIN_DIR) + "/tessela");
  for (const auto& a : args) command += " " + Quoted(a);
  command += " 2>" + Quoted(dir + "/stderr.txt");
  Outcome r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(dir + "/stderr.txt");
  r.out += std::string(std::istreambuf_iterator<char>(err), {});
  return r;
}

class CliTest : public CommandTest {
 protected:
  std::string Input() {
    const std::string path = File("in.png");
    DocState s = SolidState(64, 48, ColorMode::RGB, 8, {0, 0, 0}, 200);
    s.layers[0].pixels = MakeShared(Ramp(64, 48, 3, 8));
    WriteImageFile(path, s, nullptr, {});
    return path;
  }
  std::vector<std::string> Quiet(std::vector<std::string> args) {
    args.push_back("--quiet");
    return args;
  }
};

TEST_F(CliTest, PlaysEventsInOrderAndSaves) {
  const std::string in = Input(), out = File("out.tif");
  Outcome r = Tessela(Quiet({"play", in, "-o", out, "--event", "ImgS", "--args",
                         R"({"Wdth": {"unit": "#Prc", "value": 50}, "CnsP": true, "Intr": {"enum": "Intp", "value": "Bcbc"}})",
                         "--event", "convertMode", "--args", R"({"T   ": {"class": "Grys"}})"}),
                  dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  ImageContent c = ReadImageFile(out);
  EXPECT_EQ(c.state.width, 32);
  EXPECT_EQ(c.state.height, 24);
  EXPECT_EQ(c.state.mode, ColorMode::Grayscale);
  EXPECT_DOUBLE_EQ(c.state.resolution, 200);
}

TEST_F(CliTest, FailingEventStopsWithItsCodeAndWritesNothing) {
  const std::string in = Input(), out = File("never.png");
  std::ofstream(File("delete.json")) << R"({"null": {"reference": [{"class": "Lyr ", "name": "Nowhere"}]}})";
  Outcome r = Tessela(Quiet({"play", in, "-o", out, "--event", "FltI", "--event", "Dlt ", "--descriptor", File("delete.json")}), dir_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("event 2 of 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::to_string(kNoSuchObjectErr)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Nowhere"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(out));

  // An unknown event, too.
  r = Tessela(Quiet({"play", in, "-o", out, "--event", "noSuchEvent"}), dir_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTest, RefusesBadRequestsBeforeTouchingFiles) {
  const std::string in = Input();
  const std::string before = ReadFileBytes(in);
  // The input as the output, without --overwrite.
  Outcome r = Tessela(Quiet({"play", in, "-o", in, "--event", "FltI"}), dir_);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("--overwrite"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(in), before);
  // Malformed JSON names the file, line and column.
  std::ofstream(File("bad.json")) << "{\n  \"Rds \": {\"unit\": \"#Pxl\", }\n}";
  r = Tessela(Quiet({"play", in, "-o", File("o.png"), "--event", "GsnB", "--descriptor", File("bad.json")}), dir_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("bad.json:2:"), std::string::npos) << r.out;
  // An output of unknown type; a missing input.
  EXPECT_EQ(Tessela(Quiet({"play", in, "-o", File("o.bmp"), "--event", "FltI"}), dir_).status, 2);
  r = Tessela(Quiet({"play", File("missing.png"), "-o", File("o.png"), "--event", "FltI"}), dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.png"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(File("o.png")));
}

TEST_F(CliTest, InfoShowsPropertiesAndDescriptors) {
  const std::string in = Input();
  Outcome r = Tessela(Quiet({"info", in}), dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("64 x 48 pixels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Resolution:  200"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"DocI\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"NmbO\": 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ChnN\": \"Blue\""), std::string::npos) << r.out;
  r = Tessela(Quiet({"info", File("missing.png")}), dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.png"), std::string::npos);
}

}  // namespace
}  // namespace tessela::hostapp::testing
