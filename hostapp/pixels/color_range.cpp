// The selection of the pixels whose colour lies in a Lab box, softened over the
// fuzziness beyond it. Colours are read as sRGB and measured in D50 Lab, the space
// recorded colour ranges give their sampled colours in.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

namespace {

struct Transform {
  cmsHTRANSFORM handle = nullptr;
  Transform() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    if (srgb != nullptr && lab != nullptr)
      handle = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                  cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (srgb != nullptr) cmsCloseProfile(srgb);
    if (lab != nullptr) cmsCloseProfile(lab);
    if (handle == nullptr) throw std::runtime_error("Color range: the sRGB to Lab transform could not be made");
  }
  ~Transform() { cmsDeleteTransform(handle); }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
};

// How far a Lab colour lies outside the box, on the 0..255 scale of each component.
double Outside(const ColorRangeSpec& spec, const double lab[3]) {
  constexpr double kScale[3] = {2.55, 1, 1};
  double far = 0;
  for (int i = 0; i < 3; ++i) {
    const double below = spec.minimum[i] - lab[i], above = lab[i] - spec.maximum[i];
    far = std::max(far, std::max({0.0, below, above}) * kScale[i]);
  }
  return far;
}

}  // namespace

double ColorRangeWeight(const ColorRangeSpec& spec, const double lab[3]) {
  const double far = Outside(spec, lab);
  if (spec.fuzziness <= 0) return far <= 1e-9 ? 1 : 0;
  return std::clamp(1 - far / spec.fuzziness, 0.0, 1.0);
}

Raster ColorRangeSelection(const Raster& image, int colorChannels, const ColorRangeSpec& spec) {
  if (colorChannels != 1 && colorChannels != 3)
    throw std::invalid_argument("Color range: only RGB and grayscale images can be measured");
  if (!(spec.fuzziness >= 0 && spec.fuzziness <= 200))
    throw std::invalid_argument("Color range: the fuzziness must lie between 0 and 200");
  const Transform transform;
  const double full = Raster::MaxValue(image.depth());
  Raster selection(image.width(), image.height(), 1, image.depth());
  std::vector<double> rgb(size_t(image.width()) * 3), lab(size_t(image.width()) * 3);
  const int ch = image.channels();
  auto rows = [&](auto zero) {
    using T = decltype(zero);
    for (int y = 0; y < image.height(); ++y) {
      const T* p = reinterpret_cast<const T*>(image.row(y));
      for (int x = 0; x < image.width(); ++x, p += ch)
        for (int c = 0; c < 3; ++c) rgb[size_t(x) * 3 + c] = p[colorChannels == 3 ? c : 0] / full;
      cmsDoTransform(transform.handle, rgb.data(), lab.data(), static_cast<cmsUInt32Number>(image.width()));
      T* q = reinterpret_cast<T*>(selection.row(y));
      for (int x = 0; x < image.width(); ++x)
        q[x] = static_cast<T>(std::lround(ColorRangeWeight(spec, &lab[size_t(x) * 3]) * full));
    }
  };
  if (image.depth() == 16)
    rows(uint16_t{});
  else
    rows(uint8_t{});
  return selection;
}

}  // namespace tessela::hostapp
