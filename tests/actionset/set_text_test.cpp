// The text form of set files: compiler errors, and the set-file command of the
// tessela program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "set_text.h"

namespace {

using tessela::settext::CompileSetText;

// Feeds faulty set texts straight to CompileSetText and checks the reported position and cause,
// then drives the tessela program's set-file command through a shell. The fixture gives a test its
// own temporary folder, and its Run, Slurp and Path helpers turn one command line into an exit
// code and captured output. Sources are written into that folder, compiled to binary files and
// dumped back to text, so a later command depends on the file an earlier one left there. Exit code
// 1 stands for bad input and 2 for a command line that cannot be used.
TEST(SetText, CompileErrorsNameLineColumnAndCause) {
  struct Case {
    const char* text;
    const char* where;
    const char* what;
  } cases[] = {
      {"", "1:1", "expected 'set'"},
      {"set \"S\" {\n  effect \"E\" {\n    command \"c\" {\n      bogus 1\n", "4:7", "unknown command field 'bogus'"},
      {"set \"S\" {", "1:10", "ends before a closing '}'"},
      {"set \"S\" { } set \"T\" { }", "1:13", "one set per file"},
      {"set \"S\" { expanded maybe }", "1:20", "true or false"},
      {"set \"S\" { expanded true expanded false }", "1:25", "given twice"},
      {"set \"S\" { version 1.5 }", "1:19", "whole number"},
      {"set \"S\" { effect \"E\" { colour 40000 } }", "1:31", "out of range"},
      {"set \"S\" { effect \"E\" { command \"c\" { dialog-options 256 } } }", "1:53", "out of range"},
      {"set \"S { }", "1:5", "not closed"},
      {"set \"S\\q\" { }", "1:7", "unknown escape"},
      {"set \"S\" { effect \"E\" { command 'abc' { } } }", "1:32", "exactly four"},
      {"set \"S\" { effect \"E\" { command \"\\u2019\" { } } }", "1:32", "beyond U+00FF"},
      {"set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" \"\" { } } } }", "1:52", "empty string ID"},
      {"set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' blob 1 } } } }", "1:68",
       "unknown value type 'blob'"},
      {"set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' obj { Frm 'a   ' } } } } }", "1:74",
       "unknown reference form"},
      {"set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' alis \"abc\" } } } }", "1:73",
       "two hex digits"},
      {"set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' doub x } } } }", "1:73",
       "as a number"},
      {"set \"\xC3\x28\" { }", "1:6", "UTF-8"},
      {"set \"a\\x00\" { }", "1:5", "zero character"},
  };
  // Lines and columns count from 1, and an error at the end of the text lies one past its last
  // character: in the nine characters of set "S" { the missing brace is reported at 1:10. A
  // repeated field is reported where it occurs the second time, and an unclosed string at its
  // opening quote.
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(CompileSetText(c.text, out, error)) << c.text;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The added colon keeps "1:1" from also accepting an error at 1:10 or 1:13.
    EXPECT_EQ(error.rfind(std::string(c.where) + ":", 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.text << " -> " << error;
  }
}

class SetFileCommand : public ::testing::Test {
 protected:
  // The test's name is part of the folder name, so two tests of this fixture do not meet in the
  // same files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tessela-setfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the tessela program; returns its exit code and what it printed.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    const std::string outFile = (dir_ / "stdout").string(), errFile = (dir_ / "stderr").string();
    // The line goes through a shell, so the program and both output files are quoted here, while
    // args is pasted in as it stands. Callers must quote paths inside it, which Path does for
    // them.
    const std::string command = std::string("\"") + TESSELA_PLUGIN_DIR + "/tessela\" set-file " + args + " >\"" +
                                outFile + "\" 2>\"" + errFile + "\"";
    // std::system gives back a wait status, not the exit code; the macros below unpack it, and -1
    // stands for a shell that did not end normally.
    const int status = std::system(command.c_str());
    // The shell empties both files at the start of a run, so what is read here belongs to this run
    // alone.
    if (out) *out = Slurp(outFile);
    if (err) *err = Slurp(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file that cannot be opened gives an empty string, because the iterators are at their end
  // from the start. Binary mode keeps the bytes as they are, which the comparison of two dumps
  // relies on.
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The quotes are for the command line only; code that opens or looks for the file itself uses
  // dir_ / name instead.
  std::string Path(const char* name) { return "\"" + (dir_ / name).string() + "\""; }

  std::filesystem::path dir_;
};

TEST_F(SetFileCommand, CompilesAndDumpsBackTheSameText) {
  const std::string source = std::string(TESSELA_TEST_DATA) + "/every_value.txt";
  // These steps use ASSERT because the next command reads the file this one writes.
  ASSERT_EQ(Run("compile \"" + source + "\" -o " + Path("a.bin")), 0);
  std::string dumped;
  ASSERT_EQ(Run("dump " + Path("a.bin"), &dumped), 0);
  EXPECT_NE(dumped.find("set \"Every Value\" {"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("'Rds ' UntF '#Pxl' 2.5"), std::string::npos) << dumped;

  // The dump is itself a source: compiled again it dumps identically.
  std::ofstream(dir_ / "b.txt") << dumped;
  // The stream above is a temporary, destroyed at its semicolon, so the text is flushed and closed
  // before the program opens it.
  ASSERT_EQ(Run("compile " + Path("b.txt") + " -o " + Path("b.bin")), 0);
  std::string again;
  ASSERT_EQ(Run("dump " + Path("b.bin"), &again), 0);
  // Comparing the two dumps shows that a dump loses nothing a second compile and dump would
  // reveal; the binary files themselves are not compared.
  EXPECT_EQ(again, dumped);
}

TEST_F(SetFileCommand, ReportsWhatIsWrongAndWritesNothingOnFailure) {
  std::string err;
  std::ofstream(dir_ / "bad.txt") << "set \"S\" {\n  effekt \"E\" { }\n}\n";
  EXPECT_EQ(Run("compile " + Path("bad.txt") + " -o " + Path("bad.bin"), nullptr, &err), 1);
  // The field stands on the second line after two spaces, hence 2:3, and the command puts the file
  // name before the position.
  EXPECT_NE(err.find("bad.txt:2:3: unknown set field 'effekt'"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.bin"));

  // A set Varnex would refuse dumps as an error naming the place and the cause.
  std::ofstream(dir_ / "glbo.txt")
      << "set \"S\" { effect \"One\" { } effect \"Two\" { command \"make\" { descriptor \"\" 'Mk  ' { 'Usng' GlbO \"\" 'Lyr ' { } } } } }";
  // Compiling succeeds although the value type is one the dump refuses, so the failure below comes
  // from reading the binary set.
  ASSERT_EQ(Run("compile " + Path("glbo.txt") + " -o " + Path("glbo.bin")), 0);
  EXPECT_EQ(Run("dump " + Path("glbo.bin"), nullptr, &err), 1);
  // Effects are counted from 1: the faulty command sits in "Two", the second effect, while the
  // empty first one passes.
  EXPECT_NE(err.find("effect 2"), std::string::npos) << err;
  EXPECT_NE(err.find("command \"make\""), std::string::npos) << err;
  EXPECT_NE(err.find("unknown value type 'GlbO'"), std::string::npos) << err;

  EXPECT_EQ(Run("dump " + Path("missing.bin"), nullptr, &err), 1);
  EXPECT_NE(err.find("missing.bin\": the file does not exist"), std::string::npos) << err;
  // An unknown subcommand and a compile without -o are usage errors with code 2. The second one
  // names bad.txt, whose contents would give 1, so the command line is judged first.
  EXPECT_EQ(Run("frobnicate"), 2);
  EXPECT_EQ(Run("compile " + Path("bad.txt")), 2);
}

}  // namespace
