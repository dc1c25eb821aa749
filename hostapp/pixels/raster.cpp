#include "tessela/hostapp/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace tessela::hostapp {

namespace {

// Keeps released pixel memory for reuse. Freshly mapped pages cost a page fault per
// 4 KB on first write, several times the cost of the filters themselves, so large
// buffers go back to the pool rather than to the system. The pool holds at most
// kKeepBytes; beyond that the largest blocks are returned.
class BufferPool {
 public:
  // Never destroyed: a raster held by a static or a thread's storage may be released
  // after static destructors have run, and must still find the pool.
  static BufferPool& Instance() {
    static BufferPool* pool = new BufferPool;
    return *pool;
  }

  uint8_t* Take(size_t bytes, size_t& capacity) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The smallest kept block that fits and wastes at most a quarter.
      auto it = free_.lower_bound(bytes);
      if (it != free_.end() && it->first <= bytes + bytes / 4) {
        uint8_t* p = it->second;
        capacity = it->first;
        kept_ -= it->first;
        free_.erase(it);
        return p;
      }
    }
    capacity = RoundUp(bytes);
    void* p = std::aligned_alloc(capacity >= kHugeFrom ? kHugePage : 64, capacity);
    if (p == nullptr) throw std::bad_alloc();
    // Large rasters on 2 MB pages: one fault per 2 MB on first write instead of
    // one per 4 KB, and column-wise passes stop missing the TLB on every row.
    if (capacity >= kHugeFrom) madvise(p, capacity, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
  }

  void Give(uint8_t* p, size_t capacity) {
    if (p == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity < kMinPooled) {
      std::free(p);
      return;
    }
    free_.emplace(capacity, p);
    kept_ += capacity;
    while (kept_ > kKeepBytes && !free_.empty()) {
      auto last = std::prev(free_.end());
      kept_ -= last->first;
      std::free(last->second);
      free_.erase(last);
    }
  }

 private:
  static size_t RoundUp(size_t n) {
    size_t align = n >= kHugeFrom ? kHugePage : 64;
    return (std::max<size_t>(n, 1) + align - 1) & ~(align - 1);
  }
  static constexpr size_t kHugePage = size_t(2) << 20;
  static constexpr size_t kHugeFrom = size_t(4) << 20;
  static constexpr size_t kMinPooled = 256 * 1024;
  static constexpr size_t kKeepBytes = size_t(1) << 30;
  std::mutex mutex_;
  std::multimap<size_t, uint8_t*> free_;
  size_t kept_ = 0;
};

}  // namespace

PixelBuffer::PixelBuffer(size_t bytes) : size_(bytes) {
  data_ = BufferPool::Instance().Take(bytes, capacity_);
}

PixelBuffer::~PixelBuffer() { BufferPool::Instance().Give(data_, capacity_); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    BufferPool::Instance().Give(data_, capacity_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

Raster::Raster(int width, int height, int channels, int depth)
    : width_(width), height_(height), channels_(channels), depth_(depth) {
  if (width < 0 || height < 0 || channels < 1 || channels > 8 || (depth != 8 && depth != 16))
    throw std::bad_alloc();
  rowBytes_ = static_cast<size_t>(width) * channels * (depth / 8);
  buffer_ = PixelBuffer(rowBytes_ * static_cast<size_t>(height));
}

Raster Raster::Clone() const {
  Raster copy(width_, height_, channels_, depth_);
  if (!empty()) std::memcpy(copy.data(), data(), rowBytes_ * height_);
  return copy;
}

uint32_t Raster::at(int x, int y, int c) const {
  size_t i = static_cast<size_t>(x) * channels_ + c;
  return depth_ == 16 ? row16(y)[i] : row(y)[i];
}

void Raster::set(int x, int y, int c, uint32_t v) {
  size_t i = static_cast<size_t>(x) * channels_ + c;
  if (depth_ == 16)
    row16(y)[i] = static_cast<uint16_t>(v);
  else
    row(y)[i] = static_cast<uint8_t>(v);
}

void Raster::Fill(uint32_t value) {
  if (empty()) return;
  if (depth_ == 8) {
    std::memset(data(), static_cast<int>(value), rowBytes_ * height_);
    return;
  }
  uint16_t* p = reinterpret_cast<uint16_t*>(data());
  std::fill(p, p + rowBytes_ / 2 * height_, static_cast<uint16_t>(value));
}

}  // namespace tessela::hostapp
