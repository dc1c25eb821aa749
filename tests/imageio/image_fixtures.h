// Small generated images and temporary folders for the image-file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessela-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
  const std::string& path() const { return path_; }
  size_t Count() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path_)) ++n;
    return n;
  }

 private:
  std::string path_;
};

// A sample value that varies with position and channel and reaches both ends of
// the scale somewhere in a 64 x 64 image.
inline uint32_t PatternValue(int x, int y, int c, int depth) {
  const uint32_t maxv = Raster::MaxValue(depth);
  if (x == 0 && y == 0) return 0;
  if (x == 1 && y == 0) return maxv;
  uint64_t v = (uint64_t(x) * 977 + uint64_t(y) * 7919 + uint64_t(c) * 3371) * (depth == 16 ? 131 : 1);
  return static_cast<uint32_t>(v % (maxv + 1));
}

inline Raster PatternRaster(int w, int h, int channels, int depth) {
  Raster r(w, h, channels, depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) r.set(x, y, c, PatternValue(x, y, c, depth));
  return r;
}

// A document state of one layer holding `pixels` (a background unless it has
// transparency).
inline DocState FlatState(Raster pixels, ColorMode mode, double resolution = 72.0) {
  DocState s;
  s.width = pixels.width();
  s.height = pixels.height();
  s.mode = mode;
  s.depth = pixels.depth();
  s.resolution = resolution;
  Layer l;
  l.id = 1;
  l.background = pixels.channels() == ColorChannelCount(mode);
  l.name = l.background ? "Background" : "Layer 0";
  l.pixels = MakeShared(std::move(pixels));
  s.layers.push_back(std::move(l));
  return s;
}

// Index of the first differing sample, or -1 when equal.
inline long FirstDifference(const Raster& a, const Raster& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels() || a.depth() != b.depth())
    return -2;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), a.rowBytes()) != 0)
      for (int x = 0; x < a.width(); ++x)
        for (int c = 0; c < a.channels(); ++c)
          if (a.at(x, y, c) != b.at(x, y, c)) return (long(y) * a.width() + x) * a.channels() + c;
  return -1;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tessela::hostapp::testing
