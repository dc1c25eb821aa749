// Fuzz target for the text of batch-set files, as the dialog and `tessela run --batch`
// read it. Every item kept must have its three names, none holding a field or line
// separator; written again as a line, it must read back to the same item; its label
// must be printable under every ruler unit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessela/protocol/batch_set_format.h"

namespace {

using tessela::protocol::TesselaAction;

void CheckName(const std::string& name) {
  if (name.empty() || name.find_first_of("\t\r\n") != std::string::npos) __builtin_trap();
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void CheckReadsBack(const TesselaAction& item) {
  std::vector<TesselaAction> again;
  tessela::protocol::ParseBatchSetText(tessela::protocol::FormatBatchSetLine(item, 72, 2), again);
  if (again.size() != 1) __builtin_trap();
  const TesselaAction& back = again[0];
  if (back.module != item.module || back.set != item.set || back.effect != item.effect ||
      back.maskMode != item.maskMode || back.resize.has_value() != item.resize.has_value())
    __builtin_trap();
  if (item.resize) {
    const auto &a = *item.resize, &b = *back.resize;
    if (a.pixelWidth != b.pixelWidth || a.pixelHeight != b.pixelHeight || a.resample != b.resample)
      __builtin_trap();
    // The line keeps six significant digits of a size, as the file format does.
    for (const auto& [x, y] : {std::pair{a.width, b.width}, {a.height, b.height}, {a.resolution, b.resolution}})
      if (!Same(x, y) && !(std::fabs(x - y) <= std::fabs(x) * 1e-5)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TesselaAction> items;
  tessela::protocol::ParseBatchSetText(std::string(reinterpret_cast<const char*>(data), size), items);
  for (const TesselaAction& item : items) {
    CheckName(item.module);
    CheckName(item.set);
    CheckName(item.effect);
    for (int32_t unit = 0; unit <= 8; ++unit) tessela::protocol::FormatItemLabel(item, 300, unit);
    CheckReadsBack(item);
  }
  return 0;
}
