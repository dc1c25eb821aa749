#include <opencv2/imgproc.hpp>

#include <stdexcept>

#include "opencv_view.h"
#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

void ToGrayscale(const Raster& src, Raster& dst, bool transparency) {
  if (src.empty()) throw std::invalid_argument("Grayscale: the image is empty");
  if (&src == &dst) throw std::invalid_argument("Grayscale: source and result must differ");
  const int colors = transparency ? src.channels() - 1 : src.channels();
  if (colors != 3) throw std::invalid_argument("Grayscale: the image is not RGB");
  const int outChannels = transparency ? 2 : 1;
  if (dst.width() != src.width() || dst.height() != src.height() || dst.channels() != outChannels ||
      dst.depth() != src.depth())
    dst = Raster(src.width(), src.height(), outChannels, src.depth());
  cv::Mat in = CvView(src), out = CvView(dst);
  if (!transparency) {
    cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
  } else {
    cv::Mat grey;
    cv::cvtColor(in, grey, cv::COLOR_RGBA2GRAY);
    const cv::Mat sources[] = {grey, in};
    const int pairs[] = {0, 0, 4, 1};  // grey -> 0, transparency (source channel 3) -> 1
    cv::mixChannels(sources, 2, &out, 1, pairs, 2);
  }
  if (out.data != dst.data()) throw std::logic_error("Grayscale: the result was reallocated");
}

}  // namespace tessela::hostapp
