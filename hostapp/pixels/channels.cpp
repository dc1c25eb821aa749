#include "tessela/hostapp/channel_ops.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pixel_internal.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

void CheckChannels(const Raster& r, int first, int count, const char* operation) {
  if (first < 0 || count < 0 || first + count > r.channels())
    throw std::invalid_argument(std::string(operation) + ": channels " + std::to_string(first) + " to " +
                                std::to_string(first + count - 1) + " do not lie within the image's " +
                                std::to_string(r.channels()));
}

// N: the number of channels when known at compile time (one, or the three of RGB),
// so that the pixel loop unrolls; 0 to take count.
template <typename T, int N>
void CopyRows(const Raster& src, int from, Raster& dst, int to, int count, int y0, int y1) {
  const int n = N ? N : count;
  const int sch = src.channels(), dch = dst.channels(), w = src.width();
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y)) + from;
    T* d = reinterpret_cast<T*>(dst.row(y)) + to;
    for (int x = 0; x < w; ++x, s += sch, d += dch)
      for (int c = 0; c < n; ++c) d[c] = s[c];
  }
}

template <typename T>
void CopyRows(const Raster& src, int from, Raster& dst, int to, int count, int y0, int y1) {
  if (count == 1)
    CopyRows<T, 1>(src, from, dst, to, count, y0, y1);
  else if (count == 3)
    CopyRows<T, 3>(src, from, dst, to, count, y0, y1);
  else
    CopyRows<T, 0>(src, from, dst, to, count, y0, y1);
}

template <typename T>
void FillChannelRows(Raster& dst, int channel, T value, int y0, int y1) {
  const int ch = dst.channels(), w = dst.width();
  for (int y = y0; y < y1; ++y) {
    T* d = reinterpret_cast<T*>(dst.row(y)) + channel;
    for (int x = 0; x < w; ++x) d[static_cast<size_t>(x) * ch] = value;
  }
}

template <typename T>
void FillRow(Raster& dst, int y, const uint32_t* values) {
  const int ch = dst.channels();
  T* d = reinterpret_cast<T*>(dst.row(y));
  for (int x = 0; x < dst.width(); ++x, d += ch)
    for (int c = 0; c < ch; ++c) d[c] = static_cast<T>(values[c]);
}

template <typename T>
void NonZeroRows(const Raster& r, int channel, int& left, int& top, int& right, int& bottom) {
  const int ch = r.channels(), w = r.width();
  for (int y = 0; y < r.height(); ++y) {
    const T* p = reinterpret_cast<const T*>(r.row(y)) + channel;
    int first = 0;
    while (first < w && p[static_cast<size_t>(first) * ch] == 0) ++first;
    if (first == w) continue;
    int end = w;
    while (p[static_cast<size_t>(end - 1) * ch] == 0) --end;
    left = std::min(left, first), right = std::max(right, end);
    top = std::min(top, y), bottom = y + 1;
  }
}

}  // namespace

void CopyChannels(const Raster& src, int from, Raster& dst, int to, int count) {
  if (&src == &dst) throw std::invalid_argument("Copy channels: source and result must differ");
  if (src.width() != dst.width() || src.height() != dst.height() || src.depth() != dst.depth())
    throw std::invalid_argument("Copy channels: the images differ in size or depth");
  CheckChannels(src, from, count, "Copy channels");
  CheckChannels(dst, to, count, "Copy channels");
  if (src.empty() || count == 0) return;
  if (count == src.channels() && count == dst.channels()) {
    std::memcpy(dst.data(), src.data(), src.rowBytes() * src.height());
    return;
  }
  ParallelFor(src.height(), 64, [&](int y0, int y1) {
    if (src.depth() == 16)
      CopyRows<uint16_t>(src, from, dst, to, count, y0, y1);
    else
      CopyRows<uint8_t>(src, from, dst, to, count, y0, y1);
  });
}

void FillChannel(Raster& dst, int channel, uint32_t value) {
  CheckChannels(dst, channel, 1, "Fill channel");
  if (dst.empty()) return;
  if (dst.channels() == 1) return dst.Fill(value);
  ParallelFor(dst.height(), 64, [&](int y0, int y1) {
    if (dst.depth() == 16)
      FillChannelRows<uint16_t>(dst, channel, static_cast<uint16_t>(value), y0, y1);
    else
      FillChannelRows<uint8_t>(dst, channel, static_cast<uint8_t>(value), y0, y1);
  });
}

void FillPixels(Raster& dst, const uint32_t* values) {
  if (dst.empty()) return;
  const int ch = dst.channels();
  if (std::all_of(values, values + ch, [&](uint32_t v) { return v == values[0]; })) return dst.Fill(values[0]);
  // One row pixel by pixel, then copied down the image.
  if (dst.depth() == 16)
    FillRow<uint16_t>(dst, 0, values);
  else
    FillRow<uint8_t>(dst, 0, values);
  ParallelFor(dst.height() - 1, 64, [&](int y0, int y1) {
    for (int y = y0 + 1; y <= y1; ++y) std::memcpy(dst.row(y), dst.row(0), dst.rowBytes());
  });
}

bool NonZeroBounds(const Raster& r, int channel, int& left, int& top, int& right, int& bottom) {
  CheckChannels(r, channel, 1, "Bounds");
  left = r.width(), top = r.height(), right = 0, bottom = 0;
  if (r.depth() == 16)
    NonZeroRows<uint16_t>(r, channel, left, top, right, bottom);
  else
    NonZeroRows<uint8_t>(r, channel, left, top, right, bottom);
  if (right > left) return true;
  left = right = top = bottom = 0;
  return false;
}

}  // namespace tessela::hostapp
