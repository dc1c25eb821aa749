#include "edit_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <opencv2/imgproc.hpp>

#include "files/color.h"
#include "tessela/hostapp/channel_ops.h"

namespace tessela::hostapp {

namespace {

cv::Mat Header(const Raster& r) {
  const int type = CV_MAKETYPE(r.depth() == 16 ? CV_16U : CV_8U, r.channels());
  return cv::Mat(r.height(), r.width(), type, const_cast<uint8_t*>(r.data()), r.rowBytes());
}

int CvInterpolation(Interpolation i, bool shrinking) {
  switch (i) {
    case Interpolation::Nearest: return cv::INTER_NEAREST;
    // Reductions average the pixels that fall together; interpolating between
    // a few of them would alias fine detail.
    case Interpolation::Bilinear: return shrinking ? cv::INTER_AREA : cv::INTER_LINEAR;
    default: return shrinking ? cv::INTER_AREA : cv::INTER_CUBIC;
  }
}

Raster Crop(const Raster& in, int left, int top, int w, int h) {
  Raster out(w, h, in.channels(), in.depth());
  const size_t px = static_cast<size_t>(in.channels()) * in.bytesPerSample();
  for (int y = 0; y < h; ++y) std::memcpy(out.row(y), in.row(top + y) + left * px, w * px);
  return out;
}

// A raster with transparency as floats 0..1, the colours multiplied by it, so that
// resampling lends no colour from transparent pixels.
cv::Mat Premultiplied(const Raster& in, int colorChannels) {
  const float maxv = static_cast<float>(Raster::MaxValue(in.depth()));
  cv::Mat f;
  Header(in).convertTo(f, CV_MAKETYPE(CV_32F, in.channels()), 1.0 / maxv);
  const int ch = in.channels();
  for (int y = 0; y < f.rows; ++y) {
    float* p = f.ptr<float>(y);
    for (int x = 0; x < f.cols; ++x, p += ch)
      for (int c = 0; c < colorChannels; ++c) p[c] *= p[colorChannels];
  }
  return f;
}

// Premultiplied floats back into out, whose size and channels they have.
void StoreUnpremultiplied(cv::Mat& g, int colorChannels, Raster& out) {
  const int ch = out.channels();
  for (int y = 0; y < g.rows; ++y) {
    float* p = g.ptr<float>(y);
    for (int x = 0; x < g.cols; ++x, p += ch) {
      float a = std::clamp(p[colorChannels], 0.f, 1.f);
      for (int c = 0; c < colorChannels; ++c) p[c] = a > 1e-6f ? std::clamp(p[c] / a, 0.f, 1.f) : 0.f;
      p[colorChannels] = a;
    }
  }
  cv::Mat dst = Header(out);
  g.convertTo(dst, dst.type(), static_cast<double>(Raster::MaxValue(out.depth())));
}

SharedRaster Resized(const SharedRaster& r, int w, int h, Interpolation i, int cc) {
  return r ? MakeShared(ResizeRaster(*r, w, h, i, cc)) : nullptr;
}

}  // namespace

Raster ResizeRaster(const Raster& in, int width, int height, Interpolation interpolation,
                    int colorChannels) {
  if (in.width() == width && in.height() == height) return in.Clone();
  Raster out(width, height, in.channels(), in.depth());
  Resize(in, out, interpolation, in.channels() == colorChannels + 1);
  return out;
}

Raster InMode(const Raster& in, ColorMode from, ColorMode to) {
  if (from == to) return in.Clone();
  const int colors = from == ColorMode::Grayscale ? 1 : 3;
  Raster out;
  if (to == ColorMode::Grayscale)
    ToGrayscale(in, out, in.channels() > colors);
  else
    FromGrayscale(in, out, in.channels() > colors);
  return out;
}

Raster AtDepth(const Raster& in, int depth) {
  Raster out;
  ConvertDepth(in, out, depth);
  return out;
}

SharedRaster InMode(const SharedRaster& in, ColorMode from, ColorMode to) {
  return from == to ? in : MakeShared(InMode(*in, from, to));
}

SharedRaster AtDepth(const SharedRaster& in, int depth) {
  return in->depth() == depth ? in : MakeShared(AtDepth(*in, depth));
}

SharedRaster SharedComposite(const DocState& s, bool keepTransparency) {
  if (const Raster* plain = PlainComposite(s, keepTransparency))
    for (const Layer& l : s.layers)
      if (l.pixels.get() == plain) return l.pixels;
  return MakeShared(CompositeImage(s, keepTransparency));
}

Raster TransformRaster(const Raster& in, int colorChannels, const double matrix[6], Interpolation interpolation) {
  if (in.channels() != colorChannels + 1)
    throw std::invalid_argument("Transform: only rasters with transparency can be transformed");
  const cv::Mat m = (cv::Mat_<double>(2, 3) << matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  cv::Mat g;
  cv::warpAffine(Premultiplied(in, colorChannels), g, m, cv::Size(in.width(), in.height()),
                 CvInterpolation(interpolation, false), cv::BORDER_CONSTANT, cv::Scalar::all(0));
  Raster out(in.width(), in.height(), in.channels(), in.depth());
  StoreUnpremultiplied(g, colorChannels, out);
  return out;
}

void ResampleState(DocState& s, int w, int h, Interpolation i) {
  const int cc = s.colorChannels();
  for (auto& l : s.layers) {
    l.pixels = Resized(l.pixels, w, h, i, cc);
    l.mask = Resized(l.mask, w, h, i, 1);
  }
  for (auto& a : s.alphas) a.pixels = Resized(a.pixels, w, h, i, 1);
  s.selection = Resized(s.selection, w, h, i, 1);
  s.width = w;
  s.height = h;
}

void CropState(DocState& s, int left, int top, int right, int bottom) {
  const int w = right - left, h = bottom - top;
  auto cut = [&](SharedRaster& r) {
    if (r) r = MakeShared(Crop(*r, left, top, w, h));
  };
  for (auto& l : s.layers) cut(l.pixels), cut(l.mask);
  for (auto& a : s.alphas) cut(a.pixels);
  s.selection.reset();  // the crop used it up
  s.width = w;
  s.height = h;
}

namespace {

// in placed at (dx, dy) on a w x h raster whose other pixels hold fill[c] (0 when
// fill is null).
Raster Placed(const Raster& in, int w, int h, int dx, int dy, const uint32_t* fill) {
  Raster out = fill == nullptr ? Raster::Zeroed(w, h, in.channels(), in.depth()) : Raster(w, h, in.channels(), in.depth());
  if (fill != nullptr) FillPixels(out, fill);
  const int x0 = std::max(0, dx), x1 = std::min(w, dx + in.width());
  const int y0 = std::max(0, dy), y1 = std::min(h, dy + in.height());
  if (x0 >= x1) return out;
  const size_t px = static_cast<size_t>(in.channels()) * in.bytesPerSample();
  for (int y = y0; y < y1; ++y)
    std::memcpy(out.row(y) + x0 * px, in.row(y - dy) + (x0 - dx) * px, (x1 - x0) * px);
  return out;
}

}  // namespace

void CanvasState(DocState& s, int width, int height, int dx, int dy, const uint32_t* backgroundFill) {
  const uint32_t white = Raster::MaxValue(s.depth);
  auto place = [&](SharedRaster& r, const uint32_t* fill) {
    if (r) r = MakeShared(Placed(*r, width, height, dx, dy, fill));
  };
  for (Layer& l : s.layers) {
    place(l.pixels, l.background ? backgroundFill : nullptr);
    place(l.mask, &white);
  }
  for (AlphaChannel& a : s.alphas) place(a.pixels, nullptr);
  place(s.selection, nullptr);
  s.width = width;
  s.height = height;
}

void ConvertStateMode(DocState& s, ColorMode mode) {
  if (s.mode == mode) return;
  for (auto& l : s.layers)
    if (l.pixels) l.pixels = MakeShared(InMode(*l.pixels, s.mode, mode));
  s.mode = mode;
  s.components = ~0u;
}

void ConvertStateDepth(DocState& s, int depth) {
  if (s.depth == depth) return;
  auto convert = [&](SharedRaster& r) {
    if (r) r = MakeShared(AtDepth(*r, depth));
  };
  for (auto& l : s.layers) convert(l.pixels), convert(l.mask);
  for (auto& a : s.alphas) convert(a.pixels);
  convert(s.selection);
  s.depth = depth;
}

bool SelectionBounds(const DocState& s, int& left, int& top, int& right, int& bottom) {
  if (!s.selection) {
    left = top = 0, right = s.width, bottom = s.height;
    return true;
  }
  return NonZeroBounds(*s.selection, 0, left, top, right, bottom);
}

void ColorSamples(const DocState& s, const RGBColor& color, uint32_t* out) {
  const double maxv = Raster::MaxValue(s.depth);
  auto sample = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0) / 255.0 * maxv)); };
  if (s.mode == ColorMode::Grayscale) {
    out[0] = sample(0.299 * color.r + 0.587 * color.g + 0.114 * color.b);
  } else {
    out[0] = sample(color.r), out[1] = sample(color.g), out[2] = sample(color.b);
  }
}

namespace {

// The colours of a layer laid over a solid colour f by their transparency, times
// the mask's where there is one (of the layer's depth).
template <typename T>
void OverSolid(const Raster& in, const Raster* mask, const uint32_t* f, int cc, Raster& out) {
  const double maxv = Raster::MaxValue(in.depth());
  const int ch = in.channels();
  for (int y = 0; y < out.height(); ++y) {
    const T* p = reinterpret_cast<const T*>(in.row(y));
    const T* m = mask ? reinterpret_cast<const T*>(mask->row(y)) : nullptr;
    T* q = reinterpret_cast<T*>(out.row(y));
    for (int x = 0; x < out.width(); ++x, p += ch, q += cc) {
      const double a = p[cc] / maxv * (m ? m[x] / maxv : 1.0);
      for (int c = 0; c < cc; ++c) q[c] = static_cast<T>(std::lround(p[c] * a + f[c] * (1 - a)));
    }
  }
}

}  // namespace

Layer AsBackground(const DocState& s, const Layer& layer, const RGBColor& fill) {
  const int cc = s.colorChannels();
  uint32_t f[4];
  ColorSamples(s, fill, f);
  Layer bg = layer;
  bg.background = true;
  bg.name = "Background";
  bg.opacity = 100;
  bg.blend = BlendMode::Normal;
  bg.visible = true;
  bg.mask.reset();
  const Raster& in = *layer.pixels;
  const Raster* mask = layer.mask && layer.maskEnabled ? layer.mask.get() : nullptr;
  Raster out(s.width, s.height, cc, s.depth);
  if (s.depth == 16)
    OverSolid<uint16_t>(in, mask, f, cc, out);
  else
    OverSolid<uint8_t>(in, mask, f, cc, out);
  bg.pixels = MakeShared(std::move(out));
  return bg;
}

Layer AsNormalLayer(const DocState& s, const Layer& background, const std::string& name) {
  const int cc = s.colorChannels();
  Layer l = background;
  l.background = false;
  l.name = name;
  const Raster& in = *background.pixels;
  Raster out(s.width, s.height, cc + 1, s.depth);
  CopyChannels(in, 0, out, 0, cc);
  FillChannel(out, cc, Raster::MaxValue(s.depth));
  l.pixels = MakeShared(std::move(out));
  return l;
}

}  // namespace tessela::hostapp
