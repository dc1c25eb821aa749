// The module packer: what it refuses in a data set, and what it generates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "module_pack.h"

namespace {

namespace fs = std::filesystem;
using tessela::settext::PackModule;
using tessela::settext::PackResult;

// Packs small data sets in a temporary folder and checks either the message of a refusal or the
// generated source and its list of inputs. SetUp writes a complete valid data set, a test then
// replaces a file or varies the manifest, and Pack writes the manifest as module.txt and runs
// PackModule on it. Manifest supplies the lines that the cases share. TearDown removes the folder
// with everything in it.
class ModulePack : public ::testing::Test {
 public:
  // Public because the case lambdas call it through a ModulePack&, and a derived test class cannot
  // reach protected members through a reference to its base. Binary mode keeps line feeds and
  // picture bytes exactly as given.
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tessela-modpack-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "sets");
    // A valid data set; each case spoils one part of it.
    std::string identity;
    // Twelve lines are the fewest the packer accepts for an identity.
    for (int i = 0; i < 12; ++i) identity += "identity line " + std::to_string(i) + "\n";
    Write("identity.txt", identity);
    // Descriptions come in groups of four lines, so this is one whole group.
    Write("descriptions.txt", "M\nS\nE\nText\n");
    Write("about.bmp", Bmp(64));
    Write("about-alt.bmp", Bmp(80));
    Write("sets/a.txt", "set \"A\" { effect \"One\" { command \"gaussianBlur\" { } } }");
    // The second effect holds the GlbO value that makes the packer report "effect 2" for this set.
    // Other tests use the file where a refused set is wanted.
    Write("sets/glbo.txt",
          "set \"G\" { effect \"One\" { } effect \"Two\" { command \"make\" { descriptor \"\" 'Mk  ' { 'Usng' GlbO \"\" 'Lyr ' { } } } } }");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The smallest file the packer takes as a BMP: the header's size field matches.
  static std::string Bmp(uint32_t size) {
    std::string bmp(size, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Writes the size into bytes 2 to 5, lowest byte first: 80 becomes 0x50, 0, 0, 0.
    for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<char>(size >> (8 * i));
    return bmp;
  }

  // The kind line is a parameter so that a case can change it or leave it out. The entries come
  // last, and lines that follow an entry, such as flags or set, belong to it.
  static std::string Manifest(const std::string& entries, const std::string& kind = "kind 20\n") {
    return kind +
           "identity identity.txt\ndescriptions descriptions.txt\nabout about.bmp\nabout-alternate about-alt.bmp\n" +
           entries;
  }

  // Returns what PackModule returns. After false, error holds the message to compare.
  bool Pack(const std::string& manifest, PackResult& result, std::string& error) {
    Write("module.txt", manifest);
    return PackModule((dir_ / "module.txt").string(), result, error);
  }

  fs::path dir_;
};

TEST_F(ModulePack, RefusesDataSetsVarnexCouldNotUse) {
  const std::string entry = "entry \"Tessela Tint 2\"\n  set sets/a.txt\n";
  // Each case breaks one rule and leaves the rest valid, so the expected message can be traced to
  // that rule. The entry name of 128 bytes is one over its limit. The identity line of 1024 bytes
  // is also one over, and eleven empty lines after it keep the count at twelve, so only its length
  // is wrong.
  struct Case {
    const char* name;
    std::function<void(ModulePack&)> spoil;
    std::string manifest;
    const char* message;
  } cases[] = {
      {"no kind", nullptr, Manifest(entry, ""), "'kind' is missing"},
      {"unknown kind", nullptr, Manifest(entry, "kind 15\n"), "10, 20 or 30"},
      {"no entry", nullptr, Manifest(""), "no entry"},
      {"unknown item", nullptr, Manifest(entry + "colour red\n"), "unknown item 'colour'"},
      {"flags outside an entry", nullptr, Manifest("flags 3\n" + entry), "belongs to an entry"},
      {"bad flags", nullptr, Manifest(entry + "  flags 0x1g\n"), "not a 32-bit number"},
      {"name too long", nullptr, Manifest("entry \"" + std::string(128, 'n') + "\"\n"), "1 to 127 bytes"},
      {"missing set file", nullptr, Manifest("entry \"T\"\n  set sets/none.txt\n"), "none.txt: cannot be read"},
      {"set with a text error", [](ModulePack& t) { t.Write("sets/a.txt", "set \"A\" {\n  effekt \"E\" { }\n}"); },
       Manifest(entry), "a.txt:2:3: unknown set field"},
      {"set Varnex refuses", nullptr, Manifest("entry \"T\"\n  set sets/glbo.txt\n"),
       "Varnex cannot read this set: effect 2"},
      {"refused set not marked", nullptr, Manifest("entry \"T\"\n  set sets/a.txt rejected\n"),
       "marked rejected, but Varnex reads it"},
      {"short identity", [](ModulePack& t) { t.Write("identity.txt", "one\ntwo\n"); }, Manifest(entry),
       "at least twelve lines, this one 2"},
      {"identity line too long",
       [](ModulePack& t) { t.Write("identity.txt", std::string(1024, 'x') + "\n" + std::string(11, '\n')); },
       Manifest(entry), "line 1 is longer than 1023 bytes"},
      {"descriptions not in fours", [](ModulePack& t) { t.Write("descriptions.txt", "M\nS\nE\n"); }, Manifest(entry),
       "3 lines are not whole groups of four"},
      {"not a picture", [](ModulePack& t) { t.Write("about.bmp", "PNG and more than fifty-four bytes of it, really, yes, truly"); },
       Manifest(entry), "about.bmp: not a BMP file"},
      {"cut picture", [](ModulePack& t) { t.Write("about-alt.bmp", Bmp(80).substr(0, 70)); }, Manifest(entry),
       "the BMP header gives 80 bytes, the file has 70"},
      {"unclosed quote", nullptr, Manifest("entry \"T\n"), "not closed"},
  };
  for (const auto& c : cases) {
    // Writes the valid files again before each case; otherwise a file spoiled by one case would
    // make the later ones fail for the wrong reason.
    SetUp();
    // Cases with nullptr here differ only in their manifest and leave the files alone.
    if (c.spoil) c.spoil(*this);
    PackResult result;
    std::string error;
    EXPECT_FALSE(Pack(c.manifest, result, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(ModulePack, GeneratesTheEntryTableAndListsItsInputs) {
  // The identity's last line has no line feed: the packer adds one, or the reader
  // would drop that line (its own read-back check would refuse the block otherwise).
  std::string identity;
  // The line feed goes in front of each line but the first, which leaves the text without one at
  // its end.
  for (int i = 0; i < 12; ++i) identity += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  Write("identity.txt", identity);
  PackResult result;
  std::string error;
  ASSERT_TRUE(Pack(Manifest("entry \"Tessela \\\"Tint\\\" 2\"\n"
                            "  flags 0x251\n"
                            "  condition DocProfile \"Adobe RGB (1998)\" == PSVersion 10 >= &&\n"
                            "  set sets/a.txt\n"
                            "entry \"Tessela Tint 2\"\n"
                            "  set sets/a.txt\n"
                            "  set sets/glbo.txt rejected\n"
                            "entry \"No Sets\"\n"),
                   result, error))
      << error;
  const std::string& source = result.source;
  // The flags 0x251 appear in decimal: 2 * 256 + 5 * 16 + 1 = 593. The 1 after the sets is their
  // count, and the 7 is the number of condition tokens.
  EXPECT_NE(source.find("{\"Tessela \\\"Tint\\\" 2\", 593, 0, kEntry0Sets, 1, 0, kEntry0Tokens, 7, 0}"), std::string::npos)
      << source;
  // The condition keeps its written order, one string for each token, and the quoted profile name
  // stays a single token despite its spaces.
  EXPECT_NE(source.find("\"DocProfile\", \"Adobe RGB (1998)\", \"==\", \"PSVersion\", \"10\", \">=\", \"&&\""),
            std::string::npos);
  // A set file used by two entries is packed once.
  EXPECT_NE(source.find("kEntry1Sets[] = {kSet0, kSet1, }"), std::string::npos) << source;
  // The manifest names a set file three times but only two different files, so a third set would
  // mean that sets/a.txt was packed twice.
  EXPECT_EQ(source.find("kSet2[]"), std::string::npos);
  // An entry without sets or a condition is accepted and gets null pointers with zero counts.
  EXPECT_NE(source.find("{\"No Sets\", 0, 0, nullptr, 0, 0, nullptr, 0, 0}"), std::string::npos);
  EXPECT_NE(source.find("    20,\n"), std::string::npos);
  EXPECT_NE(source.find("kEntries, 3,"), std::string::npos);
  // Every file read is a build dependency.
  for (const char* name : {"module.txt", "identity.txt", "descriptions.txt", "about.bmp", "about-alt.bmp",
                           "sets/a.txt", "sets/glbo.txt"}) {
    // Each name is looked up separately, so the order of the inputs does not matter and a missing
    // file is named in the failure.
    bool listed = false;
    for (const auto& input : result.inputs) listed = listed || fs::path(input) == dir_ / name;
    EXPECT_TRUE(listed) << name;
  }
}

}  // namespace
