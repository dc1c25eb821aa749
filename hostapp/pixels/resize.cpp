#include <opencv2/imgproc.hpp>

#include <stdexcept>

#include "opencv_view.h"
#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

void Resize(const Raster& src, Raster& dst, Resampling method) {
  if (src.empty() || dst.empty()) throw std::invalid_argument("Resize: an image is empty");
  if (dst.channels() != src.channels() || dst.depth() != src.depth())
    throw std::invalid_argument("Resize: the target must have the source's channels and depth");
  if (&src == &dst) throw std::invalid_argument("Resize: source and target must differ");
  const bool shrinking = dst.width() < src.width() || dst.height() < src.height();
  int interpolation = cv::INTER_LINEAR;
  switch (method) {
    case Resampling::Nearest: interpolation = cv::INTER_NEAREST; break;
    case Resampling::Bilinear: interpolation = shrinking ? cv::INTER_AREA : cv::INTER_LINEAR; break;
    // A cubic kernel that is not widened when shrinking samples only 4 of every
    // n source pixels and aliases; reductions average the covered area instead.
    case Resampling::Bicubic: interpolation = shrinking ? cv::INTER_AREA : cv::INTER_CUBIC; break;
    case Resampling::Area: interpolation = cv::INTER_AREA; break;
  }
  cv::Mat out = CvView(dst);
  cv::resize(CvView(src), out, out.size(), 0, 0, interpolation);
  if (out.data != dst.data()) throw std::logic_error("Resize: the target was reallocated");
  // Cubic overshoot may pass the top of the 16-bit scale.
  if (src.depth() == 16 && interpolation == cv::INTER_CUBIC)
    cv::min(out, cv::Scalar::all(Raster::MaxValue(16)), out);
}

}  // namespace tessela::hostapp
