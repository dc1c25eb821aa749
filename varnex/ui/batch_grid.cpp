#include "ui/batch_grid.h"

namespace varnex {

void wxNoFocusGridCellStringRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect,
                                           int row, int col, bool isSelected) {
  wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, drawSelection_ && isSelected);
}

wxListBoxGrid::wxListBoxGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             bool hideSelection)
    : wxGrid(parent, id, pos, size, style, "grid") {
  SetDefaultRenderer(new wxNoFocusGridCellStringRenderer(!hideSelection));
  Bind(wxEVT_SIZE, &wxListBoxGrid::OnSize, this);
}

int wxListBoxGrid::SetUp(int columns, int columnWidth, int defaultRowHeight) {
  SetDefaultColSize(columnWidth);
  SetDefaultRowSize(defaultRowHeight);
  SetRowLabelSize(0);
  SetColLabelSize(0);
  CreateGrid(1, columns, wxGridSelectRows);
  SetFont(GetParent()->GetFont());
  return MeasureThreeLineRow();
}

int wxListBoxGrid::MeasureThreeLineRow() {
  if (GetNumberRows() == 0) AppendRows(1);
  SetCellValue(0, 0, "A\nB\nC");
  AutoSizeRows(true);
  const int h = GetRowSize(0);
  SetDefaultRowSize(h, true);
  DeleteAllRows();
  return h;
}

int wxListBoxGrid::AppendLabel(const std::string& label) {
  AppendRows(1);
  const int row = GetNumberRows() - 1;
  SetCellValue(row, 0, wxString(label.c_str(), wxConvISO8859_1));
  SetReadOnly(row, 0);
  return row;
}

void wxListBoxGrid::DeleteAllRows() {
  if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
}

// Scrolling moves a whole row; there is never a horizontal scroll bar.
void wxListBoxGrid::SetScrollbars(int, int pixelsPerUnitY, int, int, int, int yPos, bool noRefresh) {
  const int rows = GetNumberRows();
  if (rows == 0) {
    wxGrid::SetScrollbars(0, 0, 0, 0, 0, 0, noRefresh);
    return;
  }
  const int unit = std::max(1, GetRowSize(0));
  const int position = std::min(rows, yPos * std::max(1, pixelsPerUnitY) / unit);
  wxGrid::SetScrollbars(0, unit, 0, rows, 0, position, noRefresh);
}

void wxListBoxGrid::OnSize(wxSizeEvent& event) {
  // Column 0 fills the width but leaves room for the vertical scroll bar.
  if (GetNumberCols() > 0) SetColSize(0, event.GetSize().GetWidth() - 30);
  event.Skip();
}

std::vector<std::string> SplitLabel(const std::string& label, const char* separators, size_t count) {
  std::vector<std::string> pieces;
  size_t at = label.find_first_not_of(separators);
  while (at != std::string::npos && pieces.size() < count) {
    const size_t end = label.find_first_of(separators, at);
    pieces.push_back(label.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : label.find_first_not_of(separators, end);
  }
  return pieces;
}

}  // namespace varnex
