#include <cstring>
#include <stdexcept>

#include "isa.h"
#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

namespace pixel_detail {
TS_ISA_DECLARE(void, NarrowTo8, (const uint16_t* src, uint8_t* dst, size_t n))
TS_ISA_DECLARE(void, WidenTo16, (const uint8_t* src, uint16_t* dst, size_t n))
}

using namespace pixel_detail;

void ConvertDepth(const Raster& src, Raster& dst, int depth) {
  if (depth != 8 && depth != 16) throw std::invalid_argument("Convert depth: the depth must be 8 or 16");
  if (src.empty()) throw std::invalid_argument("Convert depth: the image is empty");
  if (&src == &dst) throw std::invalid_argument("Convert depth: source and result must differ");
  if (dst.width() != src.width() || dst.height() != src.height() || dst.channels() != src.channels() ||
      dst.depth() != depth)
    dst = Raster(src.width(), src.height(), src.channels(), depth);
  const size_t n = static_cast<size_t>(src.width()) * src.channels();
  ParallelFor(src.height(), 32, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      if (src.depth() == depth) {
        std::memcpy(dst.row(y), src.row(y), src.rowBytes());
      } else if (depth == 16) {
        TS_ISA_CALL(WidenTo16, src.row(y), dst.row16(y), n);
      } else {
        TS_ISA_CALL(NarrowTo8, src.row16(y), dst.row(y), n);
      }
    }
  });
}

}  // namespace tessela::hostapp
