// Pixel storage of the host: interleaved samples, 8-bit (0..255) or 16-bit
// (0..32768), rows packed at rowBytes. Buffers come from a process-wide pool
// because first writes into fresh pages cost far more than the filters themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessela::hostapp {

// Memory of one raster, returned to the pool when released.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(size_t bytes);  // from the pool
  // Every byte 0. Memory fresh from the system is already zero and is not written,
  // so its pages cost nothing until something is drawn into them.
  static PixelBuffer Zeroed(size_t bytes);
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Makes room for `bytes` (at least the present size), keeping the present bytes;
  // the rest is undefined. A large block grows where it lies or is moved by its
  // pages, so growing does not hold the old and the new block at once (only where
  // the system refuses to move them is the block copied).
  void Grow(size_t bytes);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class Raster {
 public:
  Raster() = default;
  // Throws std::bad_alloc when the pixels cannot be had.
  Raster(int width, int height, int channels, int depth);
  // Every sample 0 (empty layers, channels and masks that hide everything).
  static Raster Zeroed(int width, int height, int channels, int depth);
  Raster(Raster&&) noexcept = default;
  Raster& operator=(Raster&&) noexcept = default;
  Raster Clone() const;

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  int depth() const { return depth_; }  // 8 or 16
  int bytesPerSample() const { return depth_ / 8; }
  size_t rowBytes() const { return rowBytes_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  uint8_t* data() { return buffer_.data(); }
  const uint8_t* data() const { return buffer_.data(); }
  uint8_t* row(int y) { return buffer_.data() + static_cast<size_t>(y) * rowBytes_; }
  const uint8_t* row(int y) const { return buffer_.data() + static_cast<size_t>(y) * rowBytes_; }
  uint16_t* row16(int y) { return reinterpret_cast<uint16_t*>(row(y)); }
  const uint16_t* row16(int y) const { return reinterpret_cast<const uint16_t*>(row(y)); }
  // Sample c of pixel (x, y), in the raster's own scale.
  uint32_t at(int x, int y, int c) const;
  void set(int x, int y, int c, uint32_t v);
  void Fill(uint32_t value);
  // Adds a last channel of `value` to every pixel, within the raster's own memory
  // grown in place: transparency for colour pixels costs only the new channel.
  void AppendChannel(uint32_t value);

  static uint32_t MaxValue(int depth) { return depth == 16 ? 32768u : 255u; }

 private:
  Raster(int width, int height, int channels, int depth, bool zeroed);

  int width_ = 0, height_ = 0, channels_ = 0, depth_ = 8;
  size_t rowBytes_ = 0;
  PixelBuffer buffer_;
};

}  // namespace tessela::hostapp
