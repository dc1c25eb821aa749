// Pictures of the dialogs as they show on screen: each dialog is opened on a real
// catalogue, captured from the screen once painted, and checked to hold more than
// a blank face. With TESSELA_SCREENSHOT_DIR set, the pictures are kept there as PNG
// files (scripts/dialog-screenshots.sh makes the README's pictures so).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "catalogue_dialog.h"
#include "engine/run_context.h"
#include "modules/catalogue.h"
#include "owned_gui.h"
#include "plugin/run_steps.h"
#include "tessela/frame.h"
#include "ui/about_dialog.h"
#include "ui/batch_dialogs.h"
#include "ui/batch_sets.h"
#include "ui/main_dialog.h"
#include "ui/settings.h"
#include "tessela/hostapp/image_file.h"
#include "varnex_host.h"
#include "x_window.h"

namespace varnex {
namespace {

using varnex_test::Click;
using Dlg = TesselaDlg;

// The dialog as the screen shows it, once it has been painted.
wxImage Capture(wxDialog& dialog) {
  for (int i = 0; i < 40 && !dialog.IsShownOnScreen(); ++i) {
    wxYield();
    wxMilliSleep(25);
  }
  dialog.Refresh();
  for (int i = 0; i < 20; ++i) {
    dialog.Update();
    wxYield();
    wxMilliSleep(30);
  }
  // Only what the screen holds (the test runner's screen may be smaller than the
  // dialog; scripts/dialog-screenshots.sh uses a large one).
  const wxRect r = dialog.GetScreenRect().Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
  const varnex_test::ScreenRect rect{r.GetX(), r.GetY(), r.GetWidth(), r.GetHeight()};
  std::vector<unsigned char> rgb;
  if (!varnex_test::GrabScreen(rect, rgb)) return wxImage();
  wxImage image(rect.width, rect.height, false);
  std::copy(rgb.begin(), rgb.end(), image.GetData());
  return image;
}

size_t Colours(const wxImage& image) {
  std::set<uint32_t> colours;
  const unsigned char* p = image.GetData();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
    colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
  return colours.size();
}

// The share of black pixels: an area of the screen that was never painted.
double Unpainted(const wxImage& image) {
  size_t black = 0;
  const unsigned char* p = image.GetData();
  const int count = image.GetWidth() * image.GetHeight();
  for (int i = 0; i < count; ++i, p += 3) black += (p[0] | p[1] | p[2]) == 0;
  return count > 0 ? static_cast<double>(black) / count : 1;
}

class DialogPictures : public varnex_test::CatalogueDialogTest {
 protected:
  void SetUp() override {
    CatalogueDialogTest::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) wxInitAllImageHandlers();
  }
  // Captures the dialog, checks it, and keeps it when pictures are asked for.
  void Take(wxDialog& dialog, const char* name) {
    const wxImage image = Capture(dialog);
    ASSERT_TRUE(image.IsOk()) << name;
    EXPECT_GE(image.GetWidth(), 200) << name;
    EXPECT_GT(Colours(image), 8u) << name << ": the picture is blank";
    EXPECT_LT(Unpainted(image), 0.05) << name << ": part of the dialog was not painted";
    taken_.insert(name);
    if (const char* dir = std::getenv("TESSELA_SCREENSHOT_DIR"); dir != nullptr && dir[0] != '\0') {
      EXPECT_TRUE(image.SaveFile((std::filesystem::path(dir) / (std::string(name) + ".png")).string(),
                                 wxBITMAP_TYPE_PNG));
    }
  }

  std::set<std::string> taken_;
};

TEST_F(DialogPictures, EveryDialogIsPainted) {
  context_.module = "Tessela Acuity Final 2";
  context_.set = "Output";
  context_.effect = "Screen";
  scripts_->On(Dlg::kDialogId, [&](wxDialog& d) {
    Take(d, "main-dialog");
    varnex_test::Tick(d, Dlg::kShowBatchId, true);
    Click(d, wxID_ADD);
    varnex_test::Pick(d, Dlg::kModuleId, "Tessela Core 2");
    Click(d, wxID_ADD);
    Take(d, "batch-area");
    scripts_->On(Dlg::kSaveDialogId, [&](wxDialog& s) {
      varnex_test::Type(s, SaveBatchDlg::kNameId, "Output and Soften");
      Take(s, "save-dialog");
      Click(s, wxID_OK);
    });
    Click(d, wxID_SAVE);
    scripts_->On(Dlg::kLoadDialogId, [&](wxDialog& l) {
      Take(l, "load-dialog");
      Click(l, wxID_CANCEL);
    });
    Click(d, Dlg::kLoadId);
    Click(d, wxID_CANCEL);
  });
  ShowMainDialog(context_, nullptr);
  scripts_->On(AboutDlg::kDialogId, [&](wxDialog& a) {
    Take(a, "about-box");
    Click(a, wxID_OK);
  });
  RunContext about;
  ShowAbout(about, nullptr);
  EXPECT_FALSE(scripts_->endedByTimeout);
  EXPECT_EQ(taken_, (std::set<std::string>{"main-dialog", "batch-area", "save-dialog", "load-dialog", "about-box"}));
}

// The preview of an effect on a photograph, fitted and at 100 %.
TEST_F(DialogPictures, ThePreviewIsPainted) {
  const std::string photo = "/usr/share/libjxl-testdata/jxl/flower/flower.png";
  if (!std::filesystem::exists(photo)) GTEST_SKIP() << "no " << photo << " (libjxl-testdata)";
  tessela::hostapp::OpenDocumentFile(v_.host().documents(), photo);
  context_.module = "Tessela Core 2";
  context_.set = "Basic";
  context_.effect = "Sharpen Strong";
  scripts_->On(Dlg::kDialogId, [&](wxDialog& d) {
    varnex_test::Tick(d, wxID_PREVIEW, true);
    d.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Take(d, "preview");
    wxWindow* image = d.FindWindow(Dlg::kPreviewImageId);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.m_x = image->GetClientSize().GetWidth() / 2;
    click.m_y = image->GetClientSize().GetHeight() / 3;
    click.SetEventObject(image);
    image->GetEventHandler()->ProcessEvent(click);
    d.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Take(d, "preview-zoomed");
    Click(d, wxID_CANCEL);
  });
  ShowMainDialog(context_, nullptr);
  EXPECT_FALSE(scripts_->endedByTimeout);
  EXPECT_EQ(taken_, (std::set<std::string>{"preview", "preview-zoomed"}));
}

// Selecting rows shows in the batch list but never in the load dialog's contents.
TEST_F(DialogPictures, OnlyTheBatchListShowsItsSelection) {
  TesselaAction item;
  item.module = "Tessela Core 2";
  item.set = "Basic";
  item.effect = "Soften";
  ASSERT_TRUE(SaveBatchSet("Two", {item, item}, 300, kRulerInches));
  context_.showBatch = true;
  // Whether selecting row 0 of the grid changes what the screen shows.
  const auto selectionShows = [](wxDialog& dialog, int gridId) {
    auto& grid = varnex_test::Control<wxGrid>(dialog, gridId);
    grid.ClearSelection();
    const wxImage before = Capture(dialog);
    grid.SelectRow(0);
    const wxImage after = Capture(dialog);
    grid.ClearSelection();
    return !std::equal(before.GetData(), before.GetData() + before.GetWidth() * before.GetHeight() * 3,
                       after.GetData());
  };
  bool batchShows = false, contentsShows = true;
  scripts_->On(Dlg::kDialogId, [&](wxDialog& d) {
    Click(d, wxID_ADD);
    Click(d, wxID_ADD);
    batchShows = selectionShows(d, Dlg::kBatchListId);
    scripts_->On(Dlg::kLoadDialogId, [&](wxDialog& l) {
      contentsShows = selectionShows(l, LoadBatchDlg::kContentsId);
      Click(l, wxID_CANCEL);
    });
    Click(d, Dlg::kLoadId);
    Click(d, wxID_CANCEL);
  });
  ShowMainDialog(context_, nullptr);
  EXPECT_FALSE(scripts_->endedByTimeout);
  EXPECT_TRUE(batchShows);
  EXPECT_FALSE(contentsShows);
}

}  // namespace
}  // namespace varnex
