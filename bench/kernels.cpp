// The host's pixel operations against OpenCV doing the same work, side by side in
// one binary, on a 6000 x 4000 RGB image at 8 and 16 bits (16-bit samples 0..32768).
// Names are "<operation>/<depth>/<ours|opencv>"; bench/ratios.py pairs them.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/hostapp/raster.h"

namespace {

using namespace tessela::hostapp;

constexpr int kWidth = 6000, kHeight = 4000;

// A photograph-like test image: smooth gradients, edges and grain.
const Raster& Image(int depth) {
  static std::map<int, Raster> images;
  auto it = images.find(depth);
  if (it != images.end()) return it->second;
  Raster r(kWidth, kHeight, 3, depth);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> grain(-12, 12);
  const int full = static_cast<int>(Raster::MaxValue(depth));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        int v = (x * 255 / kWidth + y * 128 / kHeight + c * 40) % 256;
        if (((x / 97) + (y / 61)) % 5 == 0) v = 255 - v;
        v = std::clamp(v + grain(rng), 0, 255);
        r.set(x, y, c, static_cast<uint32_t>(v * full / 255));
      }
  return images.emplace(depth, std::move(r)).first->second;
}

cv::Mat View(const Raster& r) {
  return cv::Mat(r.height(), r.width(), CV_MAKETYPE(r.depth() == 16 ? CV_16U : CV_8U, r.channels()),
                 const_cast<uint8_t*>(r.data()), r.rowBytes());
}

// The destination is allocated once and reused, as the host's pool does.
template <typename F>
void Run(benchmark::State& state, F f) {
  for (auto _ : state) f();
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

int DepthOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// --- Gaussian blur ---------------------------------------------------------------

void BlurOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const double sigma = static_cast<double>(state.range(1));
  Raster dst;
  GaussianBlur(src, dst, sigma);
  Run(state, [&] { GaussianBlur(src, dst, sigma); });
}

void BlurOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const double sigma = static_cast<double>(state.range(1));
  cv::Mat out;
  Run(state, [&] { cv::GaussianBlur(View(src), out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE); });
}

// --- Unsharp mask and high pass: OpenCV's blur plus one weighted sum ---------------

void UnsharpOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  Run(state, [&] { UnsharpMask(src, dst, 150, 2.0, 0); });
}

void UnsharpOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat blurred, out;
  Run(state, [&] {
    cv::GaussianBlur(View(src), blurred, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_REPLICATE);
    cv::addWeighted(View(src), 2.5, blurred, -1.5, 0, out);
  });
}

void HighPassOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  Run(state, [&] { HighPass(src, dst, 5.0); });
}

void HighPassOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const double mid = DepthOf(state) == 16 ? 16384 : 128;
  cv::Mat blurred, out;
  Run(state, [&] {
    cv::GaussianBlur(View(src), blurred, cv::Size(0, 0), 5.0, 5.0, cv::BORDER_REPLICATE);
    cv::addWeighted(View(src), 1.0, blurred, -1.0, mid, out);
  });
}

// --- Custom 5x5 ------------------------------------------------------------------

const int kEdge[25] = {0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, -5, 20, -5, 0, 0, 0, -5, 0, 0, 0, 0, 0, 0, 0};
// A dense asymmetric kernel: every tap in use, as a user's sharpening or emboss
// kernel would be.
const int kDense[25] = {1, -2, 3, -1, 1, -2, 4, -6, 4, -1, 3, -6, 41, -6, 2, -1, 4, -6, 4, -2, 1, -1, 2, -2, 1};

void CustomWith(benchmark::State& state, const int (&weights)[25], int scale, int offset) {
  const Raster& src = Image(DepthOf(state));
  CustomKernel k;
  std::copy(std::begin(weights), std::end(weights), k.weights.begin());
  k.scale = scale;
  k.offset = offset;
  Raster dst;
  Run(state, [&] { CustomFilter(src, dst, k); });
}

void CustomWithOpenCV(benchmark::State& state, const int (&weights)[25], int scale, int offset) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat kernel(5, 5, CV_32F);
  for (int i = 0; i < 25; ++i) kernel.at<float>(i / 5, i % 5) = static_cast<float>(weights[i]) / scale;
  cv::Mat out;
  Run(state, [&] {
    cv::filter2D(View(src), out, -1, kernel, cv::Point(-1, -1), offset, cv::BORDER_REPLICATE);
  });
}

void CustomOurs(benchmark::State& state) { CustomWith(state, kEdge, 1, 1); }
void CustomOpenCV(benchmark::State& state) { CustomWithOpenCV(state, kEdge, 1, 1); }
void CustomDenseOurs(benchmark::State& state) { CustomWith(state, kDense, 20, 0); }
void CustomDenseOpenCV(benchmark::State& state) { CustomWithOpenCV(state, kDense, 20, 0); }

// --- Hue/saturation and invert -------------------------------------------------------

void HueSatOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  Run(state, [&] { HueSaturation(src, dst, {30, 20, 10, false}); });
}

// OpenCV's nearest: to HLS, a table per channel, back (8 bits only: its 16-bit HLS
// needs floats).
void HueSatOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat lut(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i)
    lut.at<cv::Vec3b>(i) = {static_cast<uint8_t>((i + 15) % 180), static_cast<uint8_t>(std::min(255, i + 10)),
                            static_cast<uint8_t>(std::min(255, i * 12 / 10))};
  cv::Mat hls, out;
  if (src.depth() == 8) {
    Run(state, [&] {
      cv::cvtColor(View(src), hls, cv::COLOR_RGB2HLS);
      cv::LUT(hls, lut, hls);
      cv::cvtColor(hls, out, cv::COLOR_HLS2RGB);
    });
  } else {
    cv::Mat f;
    Run(state, [&] {
      View(src).convertTo(f, CV_32FC3, 1.0 / 32768);
      cv::cvtColor(f, hls, cv::COLOR_RGB2HLS);
      cv::add(hls, cv::Scalar(30, 0.1, 0.2), hls);
      cv::cvtColor(hls, f, cv::COLOR_HLS2RGB);
      f.convertTo(out, CV_16UC3, 32768);
    });
  }
}

void InvertOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  Run(state, [&] { Invert(src, dst); });
}

void InvertOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat out;
  if (src.depth() == 8)
    Run(state, [&] { cv::bitwise_not(View(src), out); });
  else
    Run(state, [&] { cv::subtract(cv::Scalar::all(32768), View(src), out); });
}

// --- Resize to half, grayscale, tone table, histogram, depth ------------------------

void ResizeOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst(kWidth / 2, kHeight / 2, 3, src.depth());
  Run(state, [&] { Resize(src, dst, Resampling::Bicubic); });
}

// OpenCV has no widened cubic; its box average is the nearest in cost and effect
// (INTER_CUBIC samples only 4 of every 16 pixels when halving).
void ResizeOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat out;
  Run(state, [&] { cv::resize(View(src), out, cv::Size(kWidth / 2, kHeight / 2), 0, 0, cv::INTER_AREA); });
}

void ResizeAreaOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst(kWidth / 2, kHeight / 2, 3, src.depth());
  Run(state, [&] { Resize(src, dst, Resampling::Area); });
}

void ResizeAreaOpenCV(benchmark::State& state) { ResizeOpenCV(state); }

void GrayOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  Run(state, [&] { ToGrayscale(src, dst); });
}

void GrayOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat out;
  Run(state, [&] { cv::cvtColor(View(src), out, cv::COLOR_RGB2GRAY); });
}

void TableOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const ToneTable t = CurveTable({{0, 0}, {64, 90}, {192, 210}, {255, 255}}, src.depth());
  Raster dst;
  Run(state, [&] { ApplyToneTables(src, dst, {t, t, t}); });
}

void TableOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const ToneTable t = CurveTable({{0, 0}, {64, 90}, {192, 210}, {255, 255}}, 8);
  cv::Mat lut(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = static_cast<uint8_t>(t[i]);
  cv::Mat out;
  Run(state, [&] { cv::LUT(View(src), lut, out); });
}

void HistogramOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Run(state, [&] { benchmark::DoNotOptimize(Histogram(src, 1)); });
}

void HistogramOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  const int bins = static_cast<int>(Raster::MaxValue(src.depth())) + 1;
  const float range[] = {0, static_cast<float>(bins)};
  const float* ranges[] = {range};
  const int channel = 1;
  cv::Mat hist;
  cv::Mat view = View(src);
  Run(state, [&] { cv::calcHist(&view, 1, &channel, cv::Mat(), hist, 1, &bins, ranges); });
}

void DepthOurs(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  Raster dst;
  const int to = src.depth() == 8 ? 16 : 8;
  Run(state, [&] { ConvertDepth(src, dst, to); });
}

void DepthOpenCV(benchmark::State& state) {
  const Raster& src = Image(DepthOf(state));
  cv::Mat out;
  const bool widen = src.depth() == 8;
  Run(state, [&] {
    View(src).convertTo(out, widen ? CV_16U : CV_8U, widen ? 32768.0 / 255.0 : 255.0 / 32768.0);
  });
}


// --- Fade in every blend mode, and layer compositing ------------------------------

// The state after a filter: the test image blurred a little, as fade's source.
const Raster& Filtered(int depth) {
  static std::map<int, Raster> images;
  auto it = images.find(depth);
  if (it != images.end()) return it->second;
  Raster r;
  GaussianBlur(Image(depth), r, 3.0);
  return images.emplace(depth, std::move(r)).first->second;
}

constexpr double kFadeOpacity = 0.6;

// What the fade command runs: the filtered state over the one before, 60 %.
void FadeOurs(benchmark::State& state, BlendMode mode) {
  const Raster& before = Image(DepthOf(state));
  const Raster& after = Filtered(DepthOf(state));
  Raster out(kWidth, kHeight, 3, before.depth());
  Run(state, [&] { BlendRaster(before, after, 3, mode, kFadeOpacity, nullptr, out); });
}

// OpenCV's nearest: the mode as OpenCV functions where it has them (normal needs
// only addWeighted; multiply, darken, lighten, difference, linear dodge and
// subtract one call more), then addWeighted for the opacity. The other modes have
// no OpenCV function; their peer is the multiply expression, OpenCV's cheapest
// mode that is not a plain minimum or maximum.
void FadeOpenCV(benchmark::State& state, BlendMode mode) {
  const cv::Mat before = View(Image(DepthOf(state)));
  const cv::Mat after = View(Filtered(DepthOf(state)));
  const double full = Raster::MaxValue(DepthOf(state));
  cv::Mat mixed, out;
  auto mix = [&] {
    switch (mode) {
      case BlendMode::Normal: return after;
      case BlendMode::Darken: cv::min(before, after, mixed); break;
      case BlendMode::Lighten: cv::max(before, after, mixed); break;
      case BlendMode::Difference: cv::absdiff(before, after, mixed); break;
      case BlendMode::Subtract: cv::subtract(before, after, mixed); break;
      case BlendMode::LinearDodge:
        cv::add(before, after, mixed);
        if (full != 255) cv::min(mixed, full, mixed);
        break;
      default: cv::multiply(before, after, mixed, 1.0 / full); break;
    }
    return mixed;
  };
  Run(state, [&] { cv::addWeighted(mix(), kFadeOpacity, before, 1 - kFadeOpacity, 0, out); });
}

// A layer with transparency, a mask and 60 % opacity over a background: what
// every composite of such a document (flatten, merge, save) runs.
DocState LayerOverBackground(int depth, BlendMode mode) {
  DocState st;
  st.width = kWidth;
  st.height = kHeight;
  st.mode = ColorMode::RGB;
  st.depth = depth;
  Layer bg = MakeLayer(st, 1, "Background", true);
  bg.pixels = MakeShared(Image(depth).Clone());
  Layer top = MakeLayer(st, 2, "Layer 1", false);
  Raster pixels(kWidth, kHeight, 4, depth), mask(kWidth, kHeight, 1, depth);
  const Raster& f = Filtered(depth);
  const uint32_t full = Raster::MaxValue(depth);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) pixels.set(x, y, c, f.at(x, y, c));
      pixels.set(x, y, 3, static_cast<uint32_t>(full * (0.25 + 0.75 * x / kWidth)));
      mask.set(x, y, 0, static_cast<uint32_t>(full * y / kHeight));
    }
  top.pixels = MakeShared(std::move(pixels));
  top.mask = MakeShared(std::move(mask));
  top.opacity = 60;
  top.blend = mode;
  st.layers = {bg, top};
  return st;
}

void CompositeOurs(benchmark::State& state, BlendMode mode) {
  const DocState st = LayerOverBackground(DepthOf(state), mode);
  Run(state, [&] { benchmark::DoNotOptimize(CompositeImage(st, false)); });
}

// OpenCV's nearest: blendLinear, a weighted mean of two images by per-pixel
// weights, with the weights made from the layer's transparency, the mask and the
// opacity, and the layer's colours split from its transparency (16 bits through
// floats, which blendLinear needs there).
void CompositeOpenCV(benchmark::State& state) {
  const DocState st = LayerOverBackground(DepthOf(state), BlendMode::Normal);
  const cv::Mat base = View(*st.layers[0].pixels), layer = View(*st.layers[1].pixels);
  const cv::Mat mask = View(*st.layers[1].mask);
  const double full = Raster::MaxValue(DepthOf(state));
  cv::Mat colours, alpha, m, w, rest, out, fc, fb, fo;
  Run(state, [&] {
    cv::cvtColor(layer, colours, cv::COLOR_RGBA2RGB);
    cv::extractChannel(layer, alpha, 3);
    alpha.convertTo(w, CV_32F, 0.6 / full);
    mask.convertTo(m, CV_32F, 1.0 / full);
    cv::multiply(w, m, w);
    cv::subtract(1.0, w, rest);
    if (full == 255) {
      cv::blendLinear(colours, base, w, rest, out);
    } else {  // blendLinear takes 8-bit or float images only
      colours.convertTo(fc, CV_32F);
      base.convertTo(fb, CV_32F);
      cv::blendLinear(fc, fb, w, rest, fo);
      fo.convertTo(out, CV_16U);
    }
  });
}

void DepthsQuick(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth"})->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

void CompositeNormalOurs(benchmark::State& state) { CompositeOurs(state, BlendMode::Normal); }
void CompositeNormalOpenCV(benchmark::State& state) { CompositeOpenCV(state); }
void CompositeMultiplyOurs(benchmark::State& state) { CompositeOurs(state, BlendMode::Multiply); }
void CompositeLuminosityOurs(benchmark::State& state) { CompositeOurs(state, BlendMode::Luminosity); }

void Depths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth"})->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

}  // namespace

// Blur at radius 5, 50 and 250: the recursive filter's cost should not depend on it.
BENCHMARK(BlurOurs)
    ->ArgNames({"depth", "sigma"})
    ->Args({8, 5})->Args({8, 50})->Args({8, 250})
    ->Args({16, 5})->Args({16, 50})->Args({16, 250})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BlurOpenCV)
    ->ArgNames({"depth", "sigma"})
    ->Args({8, 5})->Args({8, 50})->Args({16, 5})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(UnsharpOurs)->Apply(Depths);
BENCHMARK(UnsharpOpenCV)->Apply(Depths);
BENCHMARK(HighPassOurs)->Apply(Depths);
BENCHMARK(HighPassOpenCV)->Apply(Depths);
BENCHMARK(CustomOurs)->Apply(Depths);
BENCHMARK(CustomOpenCV)->Apply(Depths);
BENCHMARK(CustomDenseOurs)->Apply(Depths);
BENCHMARK(CustomDenseOpenCV)->Apply(Depths);
BENCHMARK(HueSatOurs)->Apply(Depths);
BENCHMARK(HueSatOpenCV)->Apply(Depths);
BENCHMARK(InvertOurs)->Apply(Depths);
BENCHMARK(InvertOpenCV)->Apply(Depths);
BENCHMARK(ResizeOurs)->Apply(Depths);
BENCHMARK(ResizeAreaOurs)->Apply(Depths);
BENCHMARK(ResizeAreaOpenCV)->Apply(Depths);
BENCHMARK(ResizeOpenCV)->Apply(Depths);
BENCHMARK(GrayOurs)->Apply(Depths);
BENCHMARK(GrayOpenCV)->Apply(Depths);
BENCHMARK(TableOurs)->Apply(Depths);
BENCHMARK(TableOpenCV)->ArgNames({"depth"})->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(HistogramOurs)->Apply(Depths);
BENCHMARK(HistogramOpenCV)->Apply(Depths);
BENCHMARK(DepthOurs)->Apply(Depths);
BENCHMARK(DepthOpenCV)->Apply(Depths);

BENCHMARK(CompositeNormalOurs)->Apply(Depths);
BENCHMARK(CompositeNormalOpenCV)->Apply(Depths);
BENCHMARK(CompositeMultiplyOurs)->Apply(Depths);
BENCHMARK(CompositeLuminosityOurs)->Apply(Depths);

// Fade in every mode: "Fade_<mode>Ours" against "Fade_<mode>OpenCV".
int main(int argc, char** argv) {
  for (int m = static_cast<int>(BlendMode::Normal); m <= static_cast<int>(BlendMode::Luminosity); ++m) {
    const BlendMode mode = static_cast<BlendMode>(m);
    const std::string name = std::string("Fade_") + BlendModeInfo(mode).stringID;
    benchmark::RegisterBenchmark((name + "Ours").c_str(), FadeOurs, mode)->Apply(DepthsQuick);
    benchmark::RegisterBenchmark((name + "OpenCV").c_str(), FadeOpenCV, mode)->Apply(DepthsQuick);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
