// The text of a batch-set file: one item per line, TAB-separated fields (module,
// set, effect; then the options label and the six size fields; then the mask mode).
// Varnex keeps these files in its folder; the tessela program reads one named by
// the user. Numbers are written and read in the C locale whatever the process has set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessela/protocol/run_items.h"

namespace tessela::protocol {

// The host's ruler units, as the host reports them; they choose the unit of the
// sizes in an options label.
enum : int32_t {
  kRulerPixels = 1,
  kRulerInches = 2,
  kRulerPercent = 3,
  kRulerCentimetres = 4,
  kRulerMillimetres = 5,
  kRulerPoints = 6,
  kRulerPicas = 7,
};

// Appends the items of a batch-set file's text (unresolved). Reading stops at the
// first empty line; malformed lines are skipped or read in part.
void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items);

// One item as a line of the file, with its line feed: three fields, ten with a size,
// eleven with a mask. Field 4 is the options label for documentResolution and rulerUnit.
std::string FormatBatchSetLine(const TesselaAction& item, double documentResolution, int32_t rulerUnit);

// Whether a name can be one field of a line: a TAB or a line end cannot be carried.
bool FitsBatchSetField(const std::string& name);

// The text after the TAB of an item's label: its size and mask options, e.g.
// "(W=5 in res=300)(Show)"; empty for an item without options. Sizes in points are
// shown in the ruler unit; r is the spec's resolution, else documentResolution.
std::string OptionsLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit);

// The label of an item in the batch list and the load dialog: module, set and
// effect on three lines, then a TAB and the options label when there is one.
std::string FormatItemLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit);

}  // namespace tessela::protocol
