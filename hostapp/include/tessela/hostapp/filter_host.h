// The filter host: runs a filter plug-in's selectors on the target of the active
// document (RunFilterPlugin in plugins.h), serving the filter record, advanceState
// and the channel ports suite.
//
// A run reads the target layer (its colour channels, then its transparency), the
// layer mask or the alpha channel that the document targets. What the plug-in
// writes through its output buffers lands in a copy of the target; when the plug-in
// ends with result 0 and wrote something, the copy becomes the new state of the
// document as one history state named after the filter (and the state a fade
// blends with). A positive result leaves the document as it was, records nothing
// and is returned without a message; a negative one is returned with a message.
#pragma once

#include <cstdint>

namespace tessela::hostapp {

struct FilterHostOptions {
  // Whether plug-ins get the big-document record with its 32-bit rectangles.
  bool offerBigDocument = true;
  // Rows of the input, output and mask buffers are padded to a multiple of this
  // many bytes (1: packed).
  int rowAlignment = 16;
  // The tile size the document information reports for every channel.
  int tileWidth = 256;
  int tileHeight = 256;
  // Largest buffer handed out for one rectangle, in bytes.
  int64_t maxBufferBytes = int64_t(1) << 31;
};

// Process-wide; tests change them and put them back.
FilterHostOptions& FilterOptions();

}  // namespace tessela::hostapp
