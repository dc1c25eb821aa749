// The descriptor dump of the run log, over the real host's descriptors: one line
// per value with its key, type and value named by their terms.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "engine/run_log.h"
#include "engine/term_name.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"
#include "user_folders.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;
using tessela::frame::DescriptorOwner;
using tessela::frame::Descriptors;
using tessela::frame::ListOwner;
using tessela::frame::Lists;
using tessela::frame::MakeDescriptor;
using tessela::frame::ReferenceOwner;
using tessela::frame::References;
using tessela::vocabulary::FourCC;

// Each test gets its own host, with the run log open on an emptied file. A test builds a
// descriptor, passes it to DumpDescriptor and reads the result back from the file through
// Logged().
class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex_test::UserHome();
    tessela::frame::BeginEntry(host_.basicSuite(), nullptr);
    path_ = RunLogPath();
    { std::ofstream(path_, std::ios::trunc) << ""; }
    // The file has to exist before this call, as a run without one logs nothing. The temporary
    // stream above creates or empties it and is closed at its semicolon, so no earlier text can
    // reach a comparison.
    OpenRunLog();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(RunLogIsOpen());
  }
  void TearDown() override {
    CloseRunLog();
    fs::remove(path_);
    // Members are destroyed only after TearDown, so this release happens while host_ still exists.
    tessela::frame::ReleaseAll();
  }

  // What the log holds so far, without the time stamps.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    std::istringstream in(varnex_test::ReadFile(path_));
    // Just one space is taken after the stamp's last colon; any further spaces belong to the
    // dump's indentation and stay in group 1, so the expected lines can check nesting.
    const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: (.*))");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      // A line without a stamp is kept and marked rather than dropped, so it breaks the comparison
      // and shows up in the failure text.
      lines.push_back(std::regex_match(line, m, stamped) ? std::string(m[1]) : "UNSTAMPED " + line);
    }
    return lines;
  }

  // Declaration order matters: wxWidgets starts before the host is built and, as destruction runs
  // in reverse, ends after the host has gone.
  wxInitializer wx_;
  tessela::hostapp::Host host_;
  fs::path path_;
};

TEST_F(DumpTest, TermNamesByKind) {
  const struct {
    TypeID id;
    const char* kind;
    const char* name;
  } cases[] = {
      {FourCC("Dcmn"), "class", "classDocument"}, {FourCC("Dcmn"), "key", "keyDocument"},
      {FourCC("Nm  "), "key", "keyName"},         {FourCC("TEXT"), "type", "typeChar"},
      {FourCC("Trgt"), "enum", "enumTarget"},     {FourCC("#Pxl"), "unit", "unitPixels"},
      {FourCC("Enmr"), "form", "formEnumerated"}, {FourCC("UntF"), "type", "typeUnitDouble"},
      {FourCC("Zzzz"), "key", "'Zzzz'"},          {FourCC("Nm  "), "class", "'Nm  '"},
  };
  // The kind takes part in the lookup: 'Dcmn' gives classDocument or keyDocument, while 'Nm  ' is
  // known as a key but not as a class and so falls back to its quoted characters.
  for (const auto& c : cases) EXPECT_EQ(TermName(c.id, c.kind), c.name) << c.name;
  // A run-time key is named by the string ID it stands for.
  EXPECT_EQ(TermName(tessela::frame::StringID("openNewDocsAsTabs"), "key"), "openNewDocsAsTabs");
}

TEST_F(DumpTest, DescriptorWithEveryKindOfValue) {
  const PSActionDescriptorProcs& d = Descriptors();
  DescriptorOwner root = MakeDescriptor();
  // The expected lines follow the order of these puts, so a value added here needs its line at the
  // same place below.
  d.PutString(root.get(), FourCC("Nm  "), "Background");
  d.PutUnitFloat(root.get(), FourCC("Wdth"), FourCC("#Pxl"), 640);
  d.PutFloat(root.get(), FourCC("Rslt"), 300);
  d.PutInteger(root.get(), FourCC("Zzzz"), 7);
  d.PutBoolean(root.get(), tessela::frame::StringID("openNewDocsAsTabs"), 0);
  // The type is passed before the value, but the dump prints the value first: "enumTarget
  // typeOrdinal".
  d.PutEnumerated(root.get(), FourCC("Md  "), FourCC("Ordn"), FourCC("Trgt"));
  {
    // This owner leaves scope before the dump, so the expected nested line relies on root holding
    // the content without it.
    DescriptorOwner version = MakeDescriptor();
    d.PutInteger(version.get(), FourCC("VrsM"), 13);
    d.PutObject(root.get(), FourCC("HstV"), FourCC("capp"), version.get());
  }
  {
    // List items have no key, so their lines start at the bracketed type. The empty object gives
    // its heading line and nothing beneath it.
    ListOwner inner = tessela::frame::MakeList();
    Lists().PutString(inner.get(), "x");
    ListOwner outer = tessela::frame::MakeList();
    Lists().PutInteger(outer.get(), 1);
    Lists().PutList(outer.get(), inner.get());
    DescriptorOwner empty = MakeDescriptor();
    Lists().PutObject(outer.get(), FourCC("Dcmn"), empty.get());
    d.PutList(root.get(), FourCC("Bckg"), outer.get());
  }
  {
    ReferenceOwner ref = tessela::frame::MakeReference();
    References().PutProperty(ref.get(), FourCC("Lyr "), FourCC("Nm  "));
    References().PutIndex(ref.get(), FourCC("Lyr "), 2);
    References().PutEnumerated(ref.get(), FourCC("Dcmn"), FourCC("Ordn"), FourCC("Trgt"));
    d.PutReference(root.get(), FourCC("null"), ref.get());
  }
  // Raw data is only marked in the dump; neither its length nor its bytes appear.
  const uint8_t bytes[2] = {1, 2};
  d.PutData(root.get(), FourCC("Zzzd"), 2, bytes);

  // The second argument is the indentation of the top level, and each nesting adds two spaces:
  // keyBackground stands at 2, its items at 4 and the inner list's "x" at 6.
  DumpDescriptor(root.get(), "  ");
  const std::vector<std::string> expected = {
      "  keyName(typeChar) = Background",
      "  keyWidth(typeUnitDouble) = 640 unitPixels",
      "  keyResolution(typeFloat) = 300",
      "  'Zzzz'(typeInteger) = 7",
      "  openNewDocsAsTabs(typeBoolean) = false",
      "  keyMode(typeEnumerated) = enumTarget typeOrdinal",
      "  keyHostVersion(typeObject) classApplication",
      "    keyVersionMajor(typeInteger) = 13",
      "  keyBackground(typeValueList)",
      "    (typeInteger) = 1",
      "    (typeValueList)",
      "      (typeChar) = x",
      "    (typeObject) classDocument",
      "  keyNull(typeObjectReference)",
      "    classLayer(formProperty) = keyName",
      "    classLayer(formIndex) = 2",
      "    classDocument(formEnumerated) = enumTarget typeOrdinal",
      "  'Zzzd'desc(**typeRawData**)",
  };
  EXPECT_EQ(Logged(), expected);
}

TEST_F(DumpTest, NothingIsAskedOrWrittenWithoutTheRunLog) {
  // SetUp has opened the log, so it is closed again here; the emptied file stays, and TearDown's
  // own close then comes as a second one.
  CloseRunLog();
  DescriptorOwner root = MakeDescriptor();
  Descriptors().PutInteger(root.get(), FourCC("Zzzz"), 7);
  DumpDescriptor(root.get(), "");
  EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace varnex
