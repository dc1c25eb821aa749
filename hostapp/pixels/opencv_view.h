// Rasters seen as OpenCV matrices, without copying.
#pragma once

#include <opencv2/core.hpp>

#include "tessela/hostapp/raster.h"

namespace tessela::hostapp::pixel_detail {

inline int CvType(const Raster& r) {
  return CV_MAKETYPE(r.depth() == 16 ? CV_16U : CV_8U, r.channels());
}

inline cv::Mat CvView(Raster& r) {
  return cv::Mat(r.height(), r.width(), CvType(r), r.data(), r.rowBytes());
}

inline cv::Mat CvView(const Raster& r) {
  return cv::Mat(r.height(), r.width(), CvType(r), const_cast<uint8_t*>(r.data()), r.rowBytes());
}

}  // namespace tessela::hostapp::pixel_detail
