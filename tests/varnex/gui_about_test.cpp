// The About box, opened by a module plug-in's About request through the real host,
// shown for real and closed by simulated input; and Varnex's own pictures.
//
// The file name places these tests between the entry tests and the host-window
// tests of the program: once GTK has opened a display in a process it keeps it (a
// later test "without a display" would find one), and a host window that a test
// destroyed stays known to GTK, which then fails the next dialog shown for real.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include "modal_driver.h"
#include "owned_gui.h"
#include "engine/run_context.h"
#include "plugin/run_steps.h"
#include "tessela/frame.h"
#include "tessela/hostapp/action_value.h"
#include "tessela/vocabulary.h"
#include "ui/about_dialog.h"
#include "ui/about_pictures.h"
#include "varnex_host.h"

namespace {

using tessela::hostapp::Descriptor;
using tessela::hostapp::Value;
using tessela::vocabulary::FourCC;
using varnex_test::ModalDriver;
using varnex_test::VarnexHost;

// What the About box showed when it opened.
struct Shown {
  int id = 0;
  wxString title;
  std::vector<std::string> lines;
  int selection = -1;
  bool pictureOk = false;
  wxSize picture;
  wxImage image;
};

std::function<void(wxDialog&)> Note(std::vector<Shown>& shown) {
  return [&shown](wxDialog& dialog) {
    Shown s;
    s.id = dialog.GetId();
    s.title = dialog.GetTitle();
    if (auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(10001))) {
      for (unsigned i = 0; i < list->GetCount(); ++i) s.lines.push_back(list->GetString(i).utf8_string());
      s.selection = list->GetSelection();
    }
    if (auto* button = dynamic_cast<wxBitmapButton*>(dialog.FindWindow(wxID_OK))) {
      const wxBitmap bitmap = button->GetBitmapLabel();
      s.pictureOk = bitmap.IsOk();
      if (s.pictureOk) {
        s.picture = bitmap.GetSize();
        s.image = bitmap.ConvertToImage();
      }
    }
    shown.push_back(s);
  };
}

// The module test data's about pictures (tests/module-fixture/*/about*.bmp).
const wxSize kModulePicture(63, 27);
const wxSize kModuleAlternate(84, 36);

struct ModuleCase {
  const char* file;
  const char* entry;  // the plug-in entry whose About is asked for
  const char* line;
};
const ModuleCase kModules[] = {
    {"Tessela Core 2.tsp", "Tessela Core 2", "Tessela Core 2 (2.0.0)"},
    {"Tessela Tint 2.tsp", "Tessela Tint 2", "Tessela Tint 2 (2.0.0)"},
    {"Tessela Acuity 2.tsp", "Tessela Acuity Final 2", "Tessela Acuity 2 (2.0.0)"},
};

class AboutBox : public varnex_test::OwnedGuiTest {
 protected:
  void SetUp() override {
    OwnedGuiTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(v_.loaded());
    for (const ModuleCase& m : kModules)
      ASSERT_GT(v_.host().plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/" + m.file), 0) << m.file;
    v_.OpenDocument(8);
  }
  tessela::hostapp::LoadedPlugin* Module(const char* entry) { return v_.host().plugins().FindByName(entry); }
  // The module's About request as Varnex receives it: the step the host recorded
  // (only plays that succeed are recorded).
  Descriptor AboutRequest(const char* entry = "Tessela Core 2") {
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    v_.host().ClearRecordedSteps();
    v_.host().SetRecording(true);
    v_.host().plugins().CallAutomation(*Module(entry), "SP Interface", "About", nullptr);
    v_.host().SetRecording(false);
    for (const auto& step : v_.host().RecordedSteps())
      if (step.hasDescriptor && step.descriptor.Has(FourCC("Idnt"))) return step.descriptor.Clone();
    ADD_FAILURE() << "no About request was recorded for " << entry;
    return Descriptor();
  }
  VarnexHost v_;
};

TEST_F(AboutBox, AModulesRequestShowsThatModuleAndClosesOnAClickOnThePicture) {
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(m.entry);
    tessela::hostapp::LoadedPlugin* module = Module(m.entry);
    ASSERT_NE(module, nullptr);
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    v_.host().ClearRecordedSteps();
    v_.host().SetRecording(true);
    EXPECT_EQ(v_.host().plugins().CallAutomation(*module, "SP Interface", "About", nullptr), kNoErr);
    v_.host().SetRecording(false);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(driver.endedByTimeout) << "the click did not close the box";
    EXPECT_EQ(driver.returnCodes, std::vector<int>{wxID_OK});
    EXPECT_EQ(shown[0].id, 10000);
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].lines, std::vector<std::string>{m.line});
    EXPECT_EQ(shown[0].selection, 0);
    EXPECT_TRUE(shown[0].pictureOk);
    EXPECT_EQ(shown[0].picture, kModulePicture);
    // Varnex's play succeeded (the host records only those) and carried the request.
    ASSERT_EQ(v_.host().RecordedSteps().size(), 1u);
    EXPECT_EQ(v_.host().RecordedSteps()[0].event, tessela::hostapp::StringIDToTypeID(varnex_test::kVarnexEvent));
    EXPECT_EQ(v_.host().RecordedSteps()[0].dialogOption, kDialogDisplay);
  }
}

TEST_F(AboutBox, PlayedRequestReturnsZeroWhenClosedWithEscape) {
  const Descriptor request = AboutRequest();
  std::vector<Shown> shown;
  ModalDriver driver(ModalDriver::Close::Escape, Note(shown));
  EXPECT_EQ(v_.Play(kDialogDisplay, &request), kNoErr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(driver.endedByTimeout) << "Escape did not close the box";
  EXPECT_EQ(shown[0].lines, std::vector<std::string>{"Tessela Core 2 (2.0.0)"});
}

TEST_F(AboutBox, ControlHeldWhileTheBoxIsBuiltShowsTheAlternatePicture) {
  const Descriptor request = AboutRequest();
  const struct {
    int key;  // held during the play; 0: none
    wxSize picture;
  } cases[] = {{WXK_CONTROL, kModuleAlternate}, {WXK_ALT, kModulePicture}, {0, kModulePicture}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    wxUIActionSimulator input;
    if (c.key != 0) input.KeyDown(c.key);
    wxYield();
    const SPErr code = v_.Play(kDialogDisplay, &request);
    if (c.key != 0) input.KeyUp(c.key);
    wxYield();
    EXPECT_EQ(code, kNoErr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].picture, c.picture);
  }
}

// Picture bytes that do not decode give a button without a picture: the box still
// opens with its line and closes, and the request still returns 0.
TEST_F(AboutBox, BrokenPicturesLeaveTheButtonEmpty) {
  const Descriptor request = AboutRequest();
  const Value* good = request.Find(FourCC("TSAb"));
  ASSERT_NE(good, nullptr);
  std::vector<uint8_t> huge = good->data;  // a BMP header claiming 1,000,000 x 1,000,000 pixels
  huge[18] = 0x40, huge[19] = 0x42, huge[20] = 0x0F, huge[21] = 0;
  huge[22] = 0x40, huge[23] = 0x42, huge[24] = 0x0F, huge[25] = 0;
  std::vector<uint8_t> negative = good->data;  // a top-down height of -2^31
  negative[22] = 0, negative[23] = 0, negative[24] = 0, negative[25] = 0x80;
  const std::vector<uint8_t> truncated(good->data.begin(), good->data.begin() + 60);
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0};  // header only, no image data
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
      {"one byte", {'B'}},
      {"huge sides", huge},
      {"negative height", negative},
      {"truncated", truncated},
      {"PNG without data", png},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Descriptor broken = request.Clone();
    broken.Put(FourCC("TSAb"), Value::Data(c.bytes));
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    EXPECT_EQ(v_.Play(kDialogDisplay, &broken), kNoErr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].pictureOk);
    EXPECT_EQ(shown[0].lines, std::vector<std::string>{"Tessela Core 2 (2.0.0)"});
    EXPECT_FALSE(driver.endedByTimeout);
  }
}

// The identity block crosses from the module as bytes of a known length: a block
// cut short or filled with noise is read only within its length.
TEST_F(AboutBox, ADamagedIdentityBlockGivesAnEmptyLine) {
  const Descriptor request = AboutRequest();
  const Value* identity = request.Find(FourCC("Idnt"));
  ASSERT_NE(identity, nullptr);
  const std::vector<uint8_t> cut(identity->data.begin(), identity->data.begin() + identity->data.size() / 2);
  for (const std::vector<uint8_t>& bytes : {cut, std::vector<uint8_t>(300, 0xA5)}) {
    Descriptor damaged = request.Clone();
    damaged.Put(FourCC("Idnt"), Value::Data(bytes));
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    EXPECT_EQ(v_.Play(kDialogDisplay, &damaged), kNoErr);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].lines.size(), 1u);
    EXPECT_NE(shown[0].lines[0], "Tessela Core 2 (2.0.0)");
  }
}

bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// Info with Control or Alt in the main dialog: no identity block and no pictures in
// the context. Varnex's call is stood in for by an entry scope of this program.
TEST_F(AboutBox, WithoutARequestItListsEveryInstalledModuleWithVarnexsPictures) {
  tessela::frame::EntryScope scope(v_.host().basicSuite(), nullptr);
  const wxImage primary = varnex::DecodePicture(varnex::kAboutPicture, varnex::kAboutPictureSize).ConvertToImage();
  const wxImage alternate =
      varnex::DecodePicture(varnex::kAboutAlternatePicture, varnex::kAboutAlternatePictureSize).ConvertToImage();
  const struct {
    int key;
    const wxImage& picture;
  } cases[] = {{0, primary}, {WXK_CONTROL, alternate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    varnex::RunContext context;
    std::vector<Shown> shown;
    ModalDriver driver(ModalDriver::Close::ClickWindow, Note(shown));
    wxUIActionSimulator input;
    if (c.key != 0) input.KeyDown(c.key);
    wxYield();
    const SPErr code = varnex::ShowAbout(context, nullptr);
    if (c.key != 0) input.KeyUp(c.key);
    wxYield();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].lines, (std::vector<std::string>{"Tessela Core 2 (2.0.0)", "Tessela Tint 2 (2.0.0)",
                                                         "Tessela Acuity 2 (2.0.0)"}));
    EXPECT_EQ(shown[0].picture, wxSize(504, 216));
    EXPECT_TRUE(SamePixels(shown[0].image, c.picture));
    EXPECT_FALSE(driver.endedByTimeout);
  }
}

class AboutPictures : public varnex_test::OwnedGuiTest {};  // bitmaps need the GUI library

TEST_F(AboutPictures, BuiltInPicturesAre504By216WithAnEightBitPalette) {
  const struct {
    const unsigned char* bytes;
    std::size_t size;
  } pictures[] = {{varnex::kAboutPicture, varnex::kAboutPictureSize},
                  {varnex::kAboutAlternatePicture, varnex::kAboutAlternatePictureSize}};
  for (const auto& p : pictures) {
    ASSERT_GT(p.size, 54u);
    EXPECT_EQ(p.bytes[0], 'B');
    EXPECT_EQ(p.bytes[1], 'M');
    EXPECT_EQ(p.bytes[2] | (p.bytes[3] << 8) | (p.bytes[4] << 16) | (p.bytes[5] << 24), static_cast<int>(p.size));
    EXPECT_EQ(p.bytes[28], 8) << "bits per pixel";
    const wxBitmap bitmap = varnex::DecodePicture(p.bytes, p.size);
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetSize(), wxSize(504, 216));
  }
  EXPECT_NE(std::vector<unsigned char>(varnex::kAboutPicture, varnex::kAboutPicture + varnex::kAboutPictureSize),
            std::vector<unsigned char>(varnex::kAboutAlternatePicture,
                                       varnex::kAboutAlternatePicture + varnex::kAboutAlternatePictureSize));
}

TEST(AboutLines, IdentityLabelIsNameAndVersion) {
  std::vector<std::string> twelve(12, "x");
  twelve[0] = "Tessela Core 2";
  twelve[11] = "2.0.0";
  EXPECT_EQ(varnex::IdentityLabel(twelve), "Tessela Core 2 (2.0.0)");
  EXPECT_EQ(varnex::IdentityLabel({"Only a name"}), "Only a name");
  EXPECT_EQ(varnex::IdentityLabel({}), "");
}

}  // namespace
