// A grid dressed as a list box: one column of multi-line labels, scrolled a whole
// row at a time, with or without a visible selection. The batch list of the main
// dialog and the contents of the load dialog are made of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/grid.h>

#include "engine/shared_names.h"

namespace varnex {

class wxNoFocusGridCellStringRenderer : public wxGridCellStringRenderer {
 public:
  explicit wxNoFocusGridCellStringRenderer(bool drawSelection) : drawSelection_(drawSelection) {}
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override;
  wxGridCellRenderer* Clone() const override { return new wxNoFocusGridCellStringRenderer(drawSelection_); }

 private:
  bool drawSelection_;
};

class wxListBoxGrid : public wxGrid {
 public:
  wxListBoxGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                bool hideSelection);

  // Makes columns of width columnWidth and rows of defaultRowHeight, without labels,
  // selected by row, in the parent's font; then measures a three-line row (below).
  int SetUp(int columns, int columnWidth, int defaultRowHeight);
  // Row height h of a three-line label after sizing rows to their contents; it
  // becomes the default row height. The grid is left without rows.
  int MeasureThreeLineRow();
  // Appends a read-only row holding label in column 0; returns its index.
  int AppendLabel(const std::string& label);
  void DeleteAllRows();

  void SetScrollbars(int pixelsPerUnitX, int pixelsPerUnitY, int noUnitsX, int noUnitsY, int xPos, int yPos,
                     bool noRefresh) override;

 private:
  void OnSize(wxSizeEvent& event);
};

// The record behind one row of the batch list: the effect it was made from, its
// own copy of the size and its mask mode. The names live in the row's label.
struct BatchRow {
  ActionSet* effect = nullptr;  // in the run's catalogue; not owned
  std::optional<ResizeSpec> resize;
  int32_t maskMode = kMaskNone;
};

// The label's pieces between runs of the separators, at most count of them.
std::vector<std::string> SplitLabel(const std::string& label, const char* separators, size_t count);

}  // namespace varnex
