// The checksum golden files keep for an image: its size, resolution, depth and every
// sample of its composite, so that any change of a pixel shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tessela/hostapp/document.h"

namespace tessela::testing {

inline uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

inline constexpr uint64_t kFnvStart = 1469598103934665603ull;

inline uint64_t PixelSum(const hostapp::Raster& r) {
  uint64_t h = kFnvStart;
  for (int y = 0; y < r.height(); ++y)
    h = Fnv(h, r.row(y), static_cast<size_t>(r.width()) * r.channels() * r.bytesPerSample());
  return h;
}

inline std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The state's geometry with the checksum of its pixels.
inline uint64_t Checksum(const hostapp::DocState& s, uint64_t pixels) {
  const int64_t fields[] = {s.width, s.height, std::llround(s.resolution * 1000), s.depth,
                            static_cast<int64_t>(pixels)};
  return Fnv(kFnvStart, fields, sizeof fields);
}

}  // namespace tessela::testing
