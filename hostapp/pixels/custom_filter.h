// The custom 5x5 filter's kernel, compiled per instruction set.
#pragma once

#include <cstdint>

#include "tessela/hostapp/raster.h"

namespace tessela::hostapp::pixel_detail {

// The nonzero weights of a 5x5 kernel: the weight of the pixel dy rows down and
// dx pixels right of the centre.
struct CustomTaps {
  int count = 0;
  int32_t weight[25];
  int dy[25];
  int dx[25];
  int32_t scale = 1;
  int32_t offset = 0;  // in the raster's own scale
  int colors = 0;     // channels filtered; the rest are copied
};

}  // namespace tessela::hostapp::pixel_detail
