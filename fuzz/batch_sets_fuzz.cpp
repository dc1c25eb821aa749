// Fuzz target for Varnex's batch-set files, read from a file as the dialog and
// `tessela run --batch` read them. Every item kept must have its three names, none
// holding a field or line separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ui/batch_sets.h"

namespace {

void CheckName(const std::string& name) {
  if (name.empty() || name.find_first_of("\t\r\n") != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tessela::fuzz::ScratchFile file(".tss");
  std::vector<varnex::TesselaAction> items;
  if (!varnex::ReadBatchSetFile(file.Write(data, size), items)) __builtin_trap();
  for (const varnex::TesselaAction& item : items) {
    CheckName(item.module);
    CheckName(item.set);
    CheckName(item.effect);
  }
  return 0;
}
