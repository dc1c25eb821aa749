// The batch item and its resize request: what the run parameters, the dialog and
// the batch-set files carry and what the pipeline applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessela::protocol {

struct ActionSet;  // action_data.h: one effect of a set as Varnex loaded it

// Resize the document before an effect. A field that is 0 or false is not given.
struct ResizeSpec {
  int32_t pixelWidth = 0;   // new width in pixels
  int32_t pixelHeight = 0;  // new height in pixels
  double width = 0;         // new width in points (72 per inch)
  double height = 0;        // new height in points
  double resolution = 0;    // new resolution in pixels per inch
  bool resample = false;    // resample the pixels (bicubic)

  bool operator==(const ResizeSpec&) const = default;
};

// Mask modes of a batch item.
enum : int32_t { kMaskNone = 0, kMaskReveal = 1, kMaskHide = 2 };

// One batch item: an effect named by module, set and effect.
struct TesselaAction {
  std::string module;
  std::string set;
  std::string effect;
  // Varnex's own: the loaded effect found by name; invalid after a catalogue reload.
  ActionSet* resolved = nullptr;
  std::optional<ResizeSpec> resize;  // resize the document before this effect
  int32_t maskMode = kMaskNone;
};

}  // namespace tessela::protocol
