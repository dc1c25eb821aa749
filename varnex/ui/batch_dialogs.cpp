#include "ui/batch_dialogs.h"

#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/batch_grid.h"
#include "ui/batch_sets.h"

namespace varnex {

namespace {

constexpr int kContentsWidth = 325;
constexpr int kDefaultRowHeight = 48;

void FillWithSetNames(wxListBox* list) {
  for (const std::string& name : ListBatchSets()) list->Append(ToWx(name));
}

}  // namespace

wxBEGIN_EVENT_TABLE(LoadBatchDlg, wxPSDialog)
  EVT_LISTBOX(LoadBatchDlg::kListId, LoadBatchDlg::OnSelect)
  EVT_BUTTON(wxID_OK, LoadBatchDlg::OnOK)
  EVT_UPDATE_UI(wxID_OK, LoadBatchDlg::OnUpdateNeedsSelection)
  EVT_BUTTON(wxID_DELETE, LoadBatchDlg::OnDelete)
  EVT_UPDATE_UI(wxID_DELETE, LoadBatchDlg::OnUpdateNeedsSelection)
wxEND_EVENT_TABLE()

LoadBatchDlg::LoadBatchDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style, double documentResolution, int32_t rulerUnit)
    : documentResolution_(documentResolution), rulerUnit_(rulerUnit) {
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  Create(parent, id, title, pos, size, style, "dialog");
  const bool tips = HostShowsToolTips();

  auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
  grid->Add(new wxStaticText(this, wxID_STATIC, "Batch Set:"), 0, wxALIGN_RIGHT | wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  row->Add(list_, 1, wxEXPAND | wxRIGHT | wxBOTTOM, 5);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto* ok = new wxButton(this, wxID_OK, "&OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxBOTTOM, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxTOP | wxBOTTOM,
               5);
  auto* remove = new wxButton(this, wxID_DELETE, "&Delete");
  MaybeToolTip(remove, tips, "Delete selected batch set.");
  buttons->Add(remove, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxTOP | wxBOTTOM, 5);
  row->Add(buttons, 0, wxALL, 5);
  grid->Add(row, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);

  grid->Add(new wxStaticText(this, wxID_STATIC, "Set Contents:"), 0, wxALIGN_RIGHT | wxALL, 5);
  contents_ = new wxListBoxGrid(this, kContentsId, wxDefaultPosition, wxSize(kContentsWidth, 150),
                                wxVSCROLL | wxSUNKEN_BORDER, true);
  const int h = contents_->SetUp(1, kContentsWidth, kDefaultRowHeight);
  contents_->SetMinSize(wxSize(kContentsWidth, 3 * h + 6));
  contents_->SetMaxSize(wxSize(kContentsWidth, 3 * h + 6));
  // A selection is never shown: it takes the normal cell colours.
  contents_->SetSelectionBackground(contents_->GetDefaultCellBackgroundColour());
  contents_->SetSelectionForeground(contents_->GetDefaultCellTextColour());
  grid->Add(contents_, 0, wxALIGN_CENTER | wxALL, 5);

  SetSizer(grid);
  grid->SetSizeHints(this);
  CentreOnParent();

  FillWithSetNames(list_);
  if (list_->GetCount() > 0) {
    list_->SetSelection(0);
    ShowContents(FromWx(list_->GetString(0)));
  }
}

void LoadBatchDlg::ShowContents(const std::string& name) {
  contents_->DeleteAllRows();
  std::vector<TesselaAction> items;
  if (LoadBatchSet(name, items))
    for (const TesselaAction& item : items) contents_->AppendLabel(FormatItemLabel(item, documentResolution_, rulerUnit_));
  contents_->AutoSizeRows(true);
}

void LoadBatchDlg::OnSelect(wxCommandEvent&) {
  const int at = list_->GetSelection();
  if (at != wxNOT_FOUND) ShowContents(FromWx(list_->GetString(at)));
}

void LoadBatchDlg::OnOK(wxCommandEvent&) {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND) return;
  chosen_ = FromWx(list_->GetString(at));
  EndModal(wxID_OK);
}

void LoadBatchDlg::OnDelete(wxCommandEvent&) {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND) return;
  // Not asked first; a failed deletion still leaves the list (the file comes back
  // the next time the dialog opens).
  DeleteBatchSet(FromWx(list_->GetString(at)));
  list_->Delete(at);
  const int count = static_cast<int>(list_->GetCount());
  if (count == 0) {
    contents_->DeleteAllRows();
    return;
  }
  const int next = at < count ? at : count - 1;
  list_->SetSelection(next);
  ShowContents(FromWx(list_->GetString(next)));
}

void LoadBatchDlg::OnUpdateNeedsSelection(wxUpdateUIEvent& event) {
  event.Enable(list_->GetSelection() != wxNOT_FOUND);
}

wxBEGIN_EVENT_TABLE(SaveBatchDlg, wxPSDialog)
  EVT_LISTBOX(SaveBatchDlg::kListId, SaveBatchDlg::OnSelect)
  EVT_BUTTON(wxID_OK, SaveBatchDlg::OnOK)
  EVT_UPDATE_UI(wxID_OK, SaveBatchDlg::OnUpdateOK)
wxEND_EVENT_TABLE()

SaveBatchDlg::SaveBatchDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style) {
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  Create(parent, id, title, pos, size, style, "dialog");
  const bool tips = HostShowsToolTips();

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
  grid->Add(new wxStaticText(this, wxID_STATIC, "Set Name:"), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | wxALL, 5);
  name_ = new wxTextCtrl(this, kNameId, wxString());
  MaybeToolTip(name_, tips, "Save Batch Set");
  grid->Add(name_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  grid->Add(new wxStaticText(this, wxID_STATIC, "Existing Sets:"), 0, wxALIGN_RIGHT | wxALL, 5);
  list_ = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  MaybeToolTip(list_, tips, "Save Batch Set");
  grid->Add(list_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto* save = new wxButton(this, wxID_OK, "Save");
  save->SetDefault();
  buttons->Add(save, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  top->Add(buttons, 0, wxALL, 5);

  SetSizer(top);
  top->SetSizeHints(this);
  CentreOnParent();
  FillWithSetNames(list_);
}

void SaveBatchDlg::OnSelect(wxCommandEvent&) {
  const int at = list_->GetSelection();
  if (at != wxNOT_FOUND) name_->SetValue(list_->GetString(at));
}

void SaveBatchDlg::OnOK(wxCommandEvent&) {
  chosen_ = FromWx(name_->GetValue());
  // A name is part of a path: one that could leave the folder is refused here,
  // where the user can still change it.
  if (const std::string problem = BatchSetNameProblem(chosen_); !problem.empty()) {
    wxMessageBox(wxString::Format("Cannot save the batch set \"%s\": %s.", ToWx(chosen_), ToWx(problem)),
                 "Save Batch Set", wxOK | wxICON_ERROR, this);
    return;
  }
  for (const std::string& existing : ListBatchSets()) {
    if (existing != chosen_) continue;
    const wxString question =
        wxString::Format("The batch set '%s' already exists. Do you want to replace it?", ToWx(chosen_));
    switch (wxMessageBox(question, "Save Batch Set", wxYES_NO | wxCANCEL | wxICON_QUESTION, this)) {
      case wxYES: EndModal(wxID_OK); return;
      case wxNO: EndModal(wxID_CANCEL); return;
      default: return;  // back to the dialog, the name unchanged
    }
  }
  EndModal(wxID_OK);
}

void SaveBatchDlg::OnUpdateOK(wxUpdateUIEvent& event) { event.Enable(!name_->IsEmpty()); }

}  // namespace varnex
