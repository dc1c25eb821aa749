// The command-line program: play events on a file and save it, refuse to write
// anything after a failing event, show a file's properties.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>

#include "command_fixture.h"
#include "metadata_blocks.h"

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

// A program that hangs ends after a minute with status 124 instead of stopping the suite.
Outcome Tessela(const std::vector<std::string>& args, const std::string& dir) {
  std::string command = "timeout 60 " + Quoted(std::string(TESSELA_PLUGIN_DIR) + "/tessela");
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
  EXPECT_NE(r.out.find("XMP:         (none)\nIPTC:        (none)\n"), std::string::npos) << r.out;
  // A JPEG carrying an XMP packet (a title and a rating) and IPTC records (a city
  // and two keywords in one field).
  const std::string tagged = File("tagged.jpg");
  const Bytes iptc = testing::IptcRecords();
  const std::string packet = testing::Packet();
  WriteImageFile(tagged, SolidState(16, 12, ColorMode::RGB, 8, {0.5, 0.5, 0.5}, 72),
                 Metadata{nullptr, std::make_shared<const Bytes>(packet.begin(), packet.end()),
                          std::make_shared<const Bytes>(iptc)},
                 {});
  r = Tessela(Quiet({"info", tagged}), dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("XMP:         2 properties\nIPTC:        2 fields\n"), std::string::npos) << r.out;
  r = Tessela(Quiet({"info", File("missing.png")}), dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("missing.png"), std::string::npos);
}

// A step's file as JSON.
std::string PathJson(const std::string& path) { return R"({"path": ")" + path + R"("})"; }

// Compiles set text into an action file `tessela replay` reads.
std::string ActionFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string source = dir + "/" + name + ".txt", binary = dir + "/" + name;
  std::ofstream(source) << text;
  const Outcome r = Tessela({"set-file", "compile", source, "-o", binary}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  return binary;
}

// Steps of a script or an action file may open only IN and OUT and write only OUT
// (IN with --overwrite): each step below is refused by default, with a message that
// names the step and the path and leaves the file as it was, and is allowed by the
// option the message names.
TEST_F(CliTest, FileStepsOfScriptsAndActionFilesTouchOnlyInputAndOutput) {
  const std::string in = File("in.png"), out = File("out.png"), dotfile = File(".profile"), fresh = File("new.png");
  struct Case {
    const char* name;
    std::string victim;  // the file the step would change
    std::string event, args;
    std::string setText;  // the same step in an action file
    const char* option;   // what allows it
  };
  const std::string saveSet = R"(set "S" { effect "E" { command 'save' { descriptor "" 'save' { )";
  const std::vector<Case> cases = {
      {"save a copy over a dotfile", dotfile, "save", R"({"In  ": )" + PathJson(dotfile) + R"(, "Cpy ": true})",
       saveSet + R"('In  ' TEXT ")" + dotfile + R"(" 'Cpy ' bool true } } } })", "--allow-file-steps"},
      {"save as a new file", fresh, "save", R"({"In  ": )" + PathJson(fresh) + "}",
       saveSet + R"('In  ' TEXT ")" + fresh + R"(" } } } })", "--allow-file-steps"},
      {"save without a path replaces the input", in, "save", "",
       R"(set "S" { effect "E" { command 'save' { } } })", "--overwrite"},
      {"close saving replaces the input", in, "Cls ", R"({"Svng": {"enum": "YsN ", "value": "Ys  "}})",
       R"(set "S" { effect "E" { command 'Cls ' { descriptor "" 'Cls ' { 'Svng' enum 'YsN ' 'Ys  ' } })"
       R"( command 'Opn ' { descriptor "" 'Opn ' { 'null' TEXT ")" + in + R"(" } } } })",
       "--overwrite"},
  };
  for (const Case& c : cases) {
    const std::string action = ActionFile(dir_, "steps.atn", c.setText);
    std::vector<std::string> play = {"play", in, "-o", out, "--event", c.event};
    if (!c.args.empty()) play.insert(play.end(), {"--args", c.args});
    // After closing the input the script opens it again, so that there is a result.
    if (c.event == "Cls ") play.insert(play.end(), {"--event", "Opn ", "--args", R"({"null": )" + PathJson(in) + "}"});
    const std::vector<std::string> replay = {"replay", action, in, "-o", out};
    for (const auto& [command, args] : {std::pair{"play", play}, std::pair{"replay", replay}}) {
      SCOPED_TRACE(std::string(c.name) + " through " + command);
      Input();
      std::ofstream(dotfile) << "export SECRET=1\n";
      std::filesystem::remove(fresh);
      // The result of the case before would be an existing output, kept without --overwrite.
      std::filesystem::remove(out);
      const std::string before = ReadFileBytes(c.victim);
      Outcome r = Tessela(Quiet(args), dir_);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_NE(r.out.find("\"" + c.victim + "\""), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(command == std::string("play") ? "event 1 of" : "step 1 of"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.option), std::string::npos) << r.out;
      EXPECT_EQ(ReadFileBytes(c.victim), before);
      EXPECT_EQ(std::filesystem::exists(c.victim), c.victim != fresh);

      std::vector<std::string> allowed = args;
      allowed.push_back(c.option);
      r = Tessela(Quiet(allowed), dir_);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(ReadImageFile(c.victim).state.width, 64);
    }
  }
}

// A Stop step ends the run where the action's author put it: the steps before it
// stand, the result so far is saved, the notice names the step and its message,
// and the run succeeds. With "continue" the steps after it are played too.
TEST_F(CliTest, StopStepEndsTheRunAndSavesTheResultSoFar) {
  const std::string in = Input(), out = File("out.png");
  const Raster original = ReadImageFile(in).state.layers[0].pixels->Clone();
  Raster inverted = original.Clone();
  for (int y = 0; y < inverted.height(); ++y)
    for (int x = 0; x < inverted.width(); ++x)
      for (int c = 0; c < 3; ++c) inverted.set(x, y, c, 255 - original.at(x, y, c));
  struct Case {
    const char* name;
    bool goOn;
    const Raster* expected;
  };
  const Case cases[] = {{"stop", false, &inverted}, {"continue", true, &original}};
  for (const Case& c : cases) {
    const std::string flag = c.goOn ? "true" : "false";
    const std::string action = ActionFile(
        dir_, "stop.atn",
        R"(set "S" { effect "Look" { command 'Invr' { } command 'Stop' { descriptor "" 'Stop' { 'Msge' TEXT "Check the skin" )"
        R"('Cntn' bool )" + flag + R"( } } command 'Invr' { } } })");
    const std::vector<std::string> play = {"play", in, "-o", out, "--event", "Invr", "--event", "Stop", "--args",
                                           R"({"Msge": "Check the skin", "Cntn": )" + flag + "}", "--event", "Invr"};
    const std::vector<std::string> replay = {"replay", action, in, "-o", out};
    for (const auto& [command, args] : {std::pair{"play", play}, std::pair{"replay", replay}}) {
      SCOPED_TRACE(std::string(c.name) + " through " + command);
      std::filesystem::remove(out);
      const Outcome r = Tessela(Quiet(args), dir_);
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(FirstDifferenceForTest(*ReadImageFile(out).state.layers[0].pixels, *c.expected), -1);
      EXPECT_NE(r.out.find("Check the skin"), std::string::npos) << r.out;
      const std::string step = command == std::string("play") ? "event 2 of 3 (Stop)" : "Look, step 2 of 3 (Stop)";
      EXPECT_EQ(r.out.find(step) != std::string::npos, !c.goOn) << r.out;
      EXPECT_EQ(r.out.find("the result so far goes to " + out) != std::string::npos, !c.goOn) << r.out;
    }
  }
}

// An open step of a script cannot tell whether a file exists: another file is
// refused before it is looked at, in the same words whether it exists or not.
TEST_F(CliTest, OpenStepRefusesOtherFilesWithoutRevealingThem) {
  const std::string in = Input(), out = File("out.png");
  WriteImageFile(File("other.png"), SolidState(8, 8, ColorMode::RGB, 8, {1, 0, 0}, 72), nullptr, {});
  auto open = [&](const std::string& path, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"play", in, "-o", out, "--event", "Opn ", "--args", R"({"null": )" + PathJson(path) + "}"};
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome r = Tessela(Quiet(args), dir_);
    const size_t at = r.out.find(path);
    if (at != std::string::npos) r.out.replace(at, path.size(), "FILE");
    return r;
  };
  const Outcome existing = open(File("other.png")), missing = open(File("missing.png"));
  EXPECT_EQ(existing.status, 1) << existing.out;
  EXPECT_NE(existing.out.find("may not open"), std::string::npos) << existing.out;
  EXPECT_EQ(existing.out, missing.out);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(open(File("other.png"), {"--allow-file-steps"}).status, 0);
}

// The output may not be the input under any spelling unless --overwrite is given.
TEST_F(CliTest, OutputThatIsTheInputUnderAnySpellingNeedsOverwrite) {
  const std::string in = Input();
  std::filesystem::create_directory(File("sub"));
  const std::string action = ActionFile(dir_, "flatten.atn", R"(set "S" { effect "E" { command 'FltI' { } } })");
  const std::vector<std::pair<const char*, std::string>> spellings = {
      {"the same name", in},
      {"a symbolic link", File("link.png")},
      {"a hard link", File("hard.png")},
      {"a spelling with ..", File("sub/../in.png")},
  };
  for (const auto& [spelling, output] : spellings) {
    for (const char* command : {"play", "replay"}) {
      SCOPED_TRACE(std::string(command) + " to " + spelling);
      // An allowed run replaces the links by files of their own: made again each time.
      for (const char* link : {"link.png", "hard.png"}) std::filesystem::remove(File(link));
      std::filesystem::create_symlink(in, File("link.png"));
      std::filesystem::create_hard_link(in, File("hard.png"));
      std::vector<std::string> args = command == std::string("play")
                                          ? std::vector<std::string>{"play", in, "-o", output, "--event", "FltI"}
                                          : std::vector<std::string>{"replay", action, in, "-o", output};
      const auto before = std::filesystem::last_write_time(in);
      const std::string bytes = ReadFileBytes(in);
      Outcome r = Tessela(Quiet(args), dir_);
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_NE(r.out.find("would replace the input"), std::string::npos) << r.out;
      EXPECT_EQ(std::filesystem::last_write_time(in), before);
      EXPECT_EQ(ReadFileBytes(in), bytes);
      args.push_back("--overwrite");
      r = Tessela(Quiet(args), dir_);
      EXPECT_EQ(r.status, 0) << r.out;
    }
  }
}

// A folder, a pipe or a device named where a file is read is refused at once with a
// message in words; nothing is read without end and nothing hangs.
TEST_F(CliTest, FoldersPipesAndDevicesAreRefusedAsInputFiles) {
  const std::string in = Input(), out = File("out.png");
  std::filesystem::create_directory(File("folder"));
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
  const std::string text = File("set.txt");
  std::ofstream(text) << R"(set "S" { effect "E" { command 'FltI' { } } })";
  struct Case {
    const char* what;
    std::vector<std::string> args;  // FILE stands for the path under test
  };
  const std::vector<Case> cases = {
      {"an action file", {"replay", "FILE", in, "-o", out}},
      {"a set file", {"set-file", "dump", "FILE"}},
      {"a set text", {"set-file", "compile", "FILE", "-o", File("out.atn")}},
      {"a batch file", {"run", "--batch", "FILE", in, "-o", out}},
      {"a descriptor file", {"play", in, "-o", out, "--event", "GsnB", "--descriptor", "FILE"}},
      {"an image", {"play", "FILE", "-o", out, "--event", "FltI"}},
      {"an image", {"info", "FILE"}},
      {"a profile", {"play", in, "-o", out, "--event", "convertToProfile", "--args", R"({"profile": "FILE"})"}},
      {"a settings file", {"settings", "--config", "FILE"}},
  };
  const std::vector<std::pair<std::string, const char*>> files = {
      {File("folder"), "folder"}, {File("pipe"), "not a regular file"}, {"/dev/zero", "not a regular file"}};
  for (const Case& c : cases) {
    for (const auto& [path, reason] : files) {
      SCOPED_TRACE(std::string(c.what) + ": " + path);
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        const size_t at = a.find("FILE");
        if (at != std::string::npos) a.replace(at, 4, path);
      }
      Outcome r = Tessela(args[0] == "set-file" ? args : Quiet(args), dir_);
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_NE(r.status, 124) << "still running after a minute";
      EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << r.out;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

// Temporaries are made under names nobody can plant: a link left at the name the
// set-file command used to write through does not lead it elsewhere.
TEST_F(CliTest, SetFileCompileDoesNotFollowALinkPlantedAtItsTemporaryName) {
  const std::string victim = File("victim.txt"), output = File("out.atn");
  std::ofstream(victim) << "keep me\n";
  std::filesystem::create_symlink(victim, output + ".partial");
  std::ofstream(File("set.txt")) << R"(set "S" { effect "E" { command 'FltI' { } } })";
  const Outcome r = Tessela({"set-file", "compile", File("set.txt"), "-o", output}, dir_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFileBytes(victim), "keep me\n");
  EXPECT_EQ(ReadFileBytes(output).substr(0, 4), std::string("\0\0\0\x10", 4));
}

// The temporaries of the output's folder (".NAME.XXXXXX").
std::vector<std::string> Temporaries(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) found.push_back(entry.path().string());
  return found;
}

// A save ended by SIGTERM removes its temporary and ends by that signal. The
// program is stopped while its temporary exists, so the signal surely arrives
// during the save however fast the machine is.
TEST_F(CliTest, TerminationDuringASaveRemovesTheTemporary) {
  const std::string in = Input(), out = File("big.png");
  const std::string program = std::string(TESSELA_PLUGIN_DIR) + "/tessela";
  std::vector<std::string> args = {program, "play", in, "-o", out, "--quiet", "--event", "ImgS", "--args",
                                   R"({"Wdth": {"unit": "#Pxl", "value": 8000}, "CnsP": true,
                                       "Intr": {"enum": "Intp", "value": "Nrst"}})"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  bool caught = false;
  int status = 0;
  for (int i = 0; i < 6000 && !caught; ++i) {
    if (!Temporaries(dir_, "big.png").empty()) {
      ::kill(pid, SIGSTOP);
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended before its save could be interrupted";
      caught = !Temporaries(dir_, "big.png").empty();
      if (!caught) ::kill(pid, SIGCONT);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(caught) << "the save was never seen in progress";
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_TRUE(Temporaries(dir_, "big.png").empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}


TEST_F(CliTest, AnEventByItsFourLetterStringIDPlaysAsByItsCode) {
  const std::string in = Input();
  const char* rect = R"({"T   ": {"class": "Rctn", "object": {"Top ": {"unit": "#Pxl", "value": 0}, )"
                     R"("Left": {"unit": "#Pxl", "value": 0}, "Btom": {"unit": "#Pxl", "value": 20}, )"
                     R"("Rght": {"unit": "#Pxl", "value": 30}}}})";
  for (const char* event : {"Crop", "crop"}) {
    const std::string out = File(std::string(event) + ".png");
    Outcome r = Tessela(Quiet({"play", in, "-o", out, "--event", event, "--args", rect}), dir_);
    ASSERT_EQ(r.status, 0) << event << ": " << r.out;
    ImageContent c = ReadImageFile(out);
    EXPECT_EQ(c.state.width, 30) << event;
    EXPECT_EQ(c.state.height, 20) << event;
  }
}

// An effect run on a merged copy and brought back as a layer shows what the same
// effect run on the image itself shows, with one layer or several, at 8 and 16 bits.
TEST_F(CliTest, MergedRunShowsWhatTheUnmergedRunShows) {
  for (int depth : {8, 16}) {
    const std::string in = File("in" + std::to_string(depth) + ".png");
    DocState s = SolidState(61, 37, ColorMode::RGB, depth, {0, 0, 0});
    Raster ramp(61, 37, 3, depth);
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 61; ++x)
        for (int c = 0; c < 3; ++c)
          ramp.set(x, y, c, static_cast<uint32_t>((x * 29 + y * 13 + c * 71) % 97 * Raster::MaxValue(depth) / 96));
    s.layers[0].pixels = MakeShared(std::move(ramp));
    WriteImageFile(in, s, nullptr, {});
    for (const char* effect : {"Soften", "Sharpen Strong"}) {
      SCOPED_TRACE(std::string(effect) + ", " + std::to_string(depth) + " bits");
      const std::string alone = File("alone.png"), merged = File("merged.png");
      const std::vector<std::string> run = {"run", "--module", "Tessela Core 2", "--effect-set", "Basic",
                                            "--effect", effect, in, "--overwrite"};
      std::vector<std::string> a = run, m = run;
      a.insert(a.end(), {"-o", alone});
      m.insert(m.end(), {"-o", merged, "--merge"});
      Outcome r = Tessela(Quiet(a), dir_);
      ASSERT_EQ(r.status, 0) << r.out;
      r = Tessela(Quiet(m), dir_);
      ASSERT_EQ(r.status, 0) << r.out;
      const ImageContent original = ReadImageFile(in), expected = ReadImageFile(alone), got = ReadImageFile(merged);
      const Raster want = CompositeImage(expected.state, false), have = CompositeImage(got.state, false);
      EXPECT_EQ(FirstDifferenceForTest(have, want), -1);
      EXPECT_NE(FirstDifferenceForTest(have, *original.state.layers[0].pixels), -1) << "the effect changed nothing";
    }
  }
}

}  // namespace
}  // namespace tessela::hostapp::testing
