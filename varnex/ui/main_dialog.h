// Varnex's main dialog: pick one effect (module, set, effect) with a target size
// and layer options, or build a batch of effects, then commit the choice into the
// run context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/run_context.h"
#include "ui/batch_grid.h"
#include "ui/dialog_base.h"
#include "ui/size_fields.h"

class wxCheckBox;
class wxChoice;
class wxFileConfig;
class wxSizer;
class wxStaticText;
class wxStaticBitmap;

namespace varnex {

class ActionModule;
struct ActionFile;

class TesselaDlg : public wxPSDialog {
 public:
  // Window ids of the controls.
  enum : int {
    kDialogId = 10019,
    kModuleId = 10020,
    kSetId = 10023,
    kEffectId = 10024,
    kWidthId = 10010,
    kHeightId = 10011,
    kResolutionId = 10012,
    kMessageId = 10038,
    kMergeId = 10025,
    kShowBatchId = 10026,
    kMaskId = 10044,
    kShowHideId = 10045,
    kHelpId = 10016,
    kInfoId = 10030,
    kPreviewImageId = 10029,
    kProgressId = 10027,
    kBatchStatusId = 10028,
    kBatchListId = 10002,
    kLoadId = 10035,
    kLoadDialogId = 10015,
    kSaveDialogId = 10018,
  };

  explicit TesselaDlg(RunContext& context);
  ~TesselaDlg() override;

 private:
  void BuildControls();
  wxSizer* BuildSelectionCell();
  wxSizer* BuildBatchArea();
  void SetUpBatchList();

  // Effect selection.
  void FillModuleChoice();
  void FillSetChoice(ActionModule* module);
  void FillEffectChoice(ActionFile* set);
  void ShowEffectMessage(const char* description);
  void SetSizeMode(int32_t mode);
  void ShowSizeTexts();
  ActionSet* SelectedEffect() const;
  void Relayout();

  // The batch list.
  void AppendRow(const TesselaAction& item, ActionSet* effect);
  void ClearRows();
  std::vector<TesselaAction> ItemsFromRows() const;
  void ShowBatchArea(bool show);
  void OnAdd(wxCommandEvent&);
  void OnDelete(wxCommandEvent&);
  void OnLoad(wxCommandEvent&);
  void OnSave(wxCommandEvent&);
  void OnUpdateDelete(wxUpdateUIEvent& event);
  void OnUpdateSave(wxUpdateUIEvent& event);

  // Handlers.
  void OnModule(wxCommandEvent&);
  void OnSet(wxCommandEvent&);
  void OnEffect(wxCommandEvent&);
  void OnWidth(wxCommandEvent&);
  void OnHeight(wxCommandEvent&);
  void OnResolution(wxCommandEvent&);
  void OnShowBatch(wxCommandEvent&);
  void OnOK(wxCommandEvent&);
  void OnCancel(wxCommandEvent&);
  void OnHelp(wxCommandEvent&);
  void OnInfo(wxCommandEvent&);
  void OnUpdateShowHide(wxUpdateUIEvent& event);
  void OnUpdateOK(wxUpdateUIEvent& event);
  void OnUpdateInfo(wxUpdateUIEvent& event);
  void OnUpdatePreview(wxUpdateUIEvent& event);

  RunContext& context_;
  std::unique_ptr<wxFileConfig> store_;
  double documentWidth_, documentHeight_, documentResolution_;
  int32_t rulerUnit_;
  bool tips_;
  SizeFields fields_;

  wxChoice* module_ = nullptr;
  wxChoice* set_ = nullptr;
  wxChoice* effect_ = nullptr;
  wxStaticText* message_ = nullptr;
  wxStaticText* widthLabel_ = nullptr;
  wxStaticText* heightLabel_ = nullptr;
  wxStaticText* resolutionLabel_ = nullptr;
  wxTextCtrl* width_ = nullptr;
  wxTextCtrl* height_ = nullptr;
  wxTextCtrl* resolution_ = nullptr;
  wxCheckBox* merge_ = nullptr;
  wxCheckBox* showBatch_ = nullptr;
  wxCheckBox* mask_ = nullptr;
  wxChoice* showHide_ = nullptr;
  wxCheckBox* preview_ = nullptr;
  wxStaticBitmap* previewImage_ = nullptr;
  wxListBoxGrid* batch_ = nullptr;
  wxSizer* batchArea_ = nullptr;
  wxSizer* batchButtons_ = nullptr;
  // One record per row of batch_, in row order.
  std::vector<BatchRow> rows_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace varnex
