// The two small dialogs that choose a batch-set name for the main dialog's Load
// and Save buttons.
#pragma once

#include <string>

#include "ui/dialog_base.h"

class wxListBox;
class wxListEvent;
class wxCommandEvent;
class wxUpdateUIEvent;

namespace varnex {

class wxListBoxGrid;

// Lists the stored sets, shows the highlighted one's contents, deletes sets.
class LoadBatchDlg : public wxPSDialog {
 public:
  static constexpr int kListId = 10017;
  static constexpr int kContentsId = 10003;

  LoadBatchDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style, double documentResolution, int32_t rulerUnit);

  // The set to load, once the dialog ended with OK.
  const std::string& chosen() const { return chosen_; }

 private:
  void ShowContents(const std::string& name);
  void OnSelect(wxCommandEvent&);
  void OnOK(wxCommandEvent&);
  void OnDelete(wxCommandEvent&);
  void OnUpdateNeedsSelection(wxUpdateUIEvent& event);

  wxListBox* list_ = nullptr;
  wxListBoxGrid* contents_ = nullptr;
  double documentResolution_;
  int32_t rulerUnit_;
  std::string chosen_;
  wxDECLARE_EVENT_TABLE();
};

// Takes a new name or an existing set's, and asks before replacing one.
class SaveBatchDlg : public wxPSDialog {
 public:
  static constexpr int kNameId = 10021;
  static constexpr int kListId = 10022;

  SaveBatchDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style);

  const std::string& chosen() const { return chosen_; }

 private:
  void OnSelect(wxCommandEvent&);
  void OnOK(wxCommandEvent&);
  void OnUpdateOK(wxUpdateUIEvent& event);

  wxTextCtrl* name_ = nullptr;
  wxListBox* list_ = nullptr;
  std::string chosen_;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace varnex
