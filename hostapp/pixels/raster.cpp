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

  // fresh: the block comes from the system untouched, every byte 0. A block that
  // need not start at zero takes its pages from kept blocks where it can.
  uint8_t* Take(size_t bytes, size_t& capacity, bool& fresh, bool wantZero) {
    fresh = false;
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
    if (capacity < kHugeFrom) {
      void* p = std::aligned_alloc(64, capacity);
      if (p == nullptr) throw std::bad_alloc();
      return static_cast<uint8_t*>(p);
    }
    uint8_t* block = MapAligned(capacity);
    fresh = wantZero || !MoveKeptPagesTo(block, capacity);
    madvise(block, capacity, MADV_HUGEPAGE);
    return block;
  }

  // A block of at least `bytes` holding the first `keep` bytes of p (capacity
  // `capacity`), which it replaces.
  uint8_t* Regrow(uint8_t* p, size_t keep, size_t bytes, size_t& capacity) {
    if (p != nullptr && capacity >= kHugeFrom) {
      const size_t wanted = RoundUp(bytes);
      if (wanted <= capacity) return p;
      // Pages move without being copied, and pages never written stay unbacked.
      void* grown = mremap(p, capacity, wanted, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) {
        // A block made of kept pages spans several mappings, which move one by one.
        uint8_t* q = MapAligned(wanted);
        if (!MovePages(p, q, capacity)) {
          munmap(q, wanted);
          return Replace(p, keep, bytes, capacity);
        }
        grown = q;
      }
      auto* m = static_cast<uint8_t*>(grown);
      MoveKeptPagesTo(m + capacity, wanted - capacity);
      madvise(m, wanted, MADV_HUGEPAGE);
      capacity = wanted;
      return m;
    }
    if (p != nullptr && bytes <= capacity) return p;
    return Replace(p, keep, bytes, capacity);
  }

  void Give(uint8_t* p, size_t capacity) {
    if (p == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity < kMinPooled) {
      Release(p, capacity);
      return;
    }
    free_.emplace(capacity, p);
    kept_ += capacity;
    while (kept_ > kKeepBytes && !free_.empty()) {
      auto last = std::prev(free_.end());
      kept_ -= last->first;
      Release(last->second, last->first);
      free_.erase(last);
    }
  }

 private:
  // Large rasters are mapped straight from the system, so that they are known to be
  // zero, on 2 MB pages: one fault per 2 MB on first write instead of one per 4 KB,
  // and column-wise passes stop missing the TLB on every row.
  static uint8_t* MapAligned(size_t capacity) {
    const size_t mapped = capacity + kHugePage;
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start) munmap(m, aligned - start);
    const uintptr_t end = start + mapped, used = aligned + capacity;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
    return reinterpret_cast<uint8_t*>(aligned);
  }

  // Moves the pages of [from, from + bytes) over [to, to + bytes), whole 2 MB pages.
  // A range made of several mappings moves a page at a time: each 2 MB page lies
  // within one. When the system refuses, the pages moved so far go back, so that
  // `from` is whole again.
  static bool MovePages(uint8_t* from, uint8_t* to, size_t bytes) {
    if (mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED) return true;
    size_t at = 0;
    while (at < bytes && mremap(from + at, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, to + at) != MAP_FAILED)
      at += kHugePage;
    if (at >= bytes) return true;
    while (at > 0) {
      at -= kHugePage;
      mremap(to + at, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, from + at);
    }
    return false;
  }

  // Covers [at, at + bytes) of a new mapping with the pages of kept mapped blocks,
  // which are already backed, so that new memory is what the pool holds before the
  // system clears fresh pages (and the process does not hold both). The smallest
  // blocks go first; what is left of the last one goes back to the system. Both
  // ranges are whole 2 MB pages. Whether any page moved.
  bool MoveKeptPagesTo(uint8_t* at, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool movedAny = false;
    while (bytes > 0) {
      const auto it = free_.lower_bound(kHugeFrom);
      if (it == free_.end()) break;
      uint8_t* block = it->second;
      const size_t blockBytes = it->first, moved = std::min(bytes, blockBytes);
      kept_ -= blockBytes;
      free_.erase(it);
      if (!MovePages(block, at, moved)) {
        munmap(block, blockBytes);
        break;
      }
      movedAny = true;
      if (moved < blockBytes) munmap(block + moved, blockBytes - moved);
      at += moved, bytes -= moved;
    }
    return movedAny;
  }

  // A new block with the first `keep` bytes of p, which goes back to the pool.
  uint8_t* Replace(uint8_t* p, size_t keep, size_t bytes, size_t& capacity) {
    size_t grown = 0;
    bool fresh;
    uint8_t* q = Take(bytes, grown, fresh, false);
    if (keep > 0) std::memcpy(q, p, keep);
    Give(p, capacity);
    capacity = grown;
    return q;
  }

  static void Release(uint8_t* p, size_t capacity) {
    if (capacity >= kHugeFrom)
      munmap(p, capacity);
    else
      std::free(p);
  }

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
  bool fresh;
  data_ = BufferPool::Instance().Take(bytes, capacity_, fresh, false);
}

PixelBuffer PixelBuffer::Zeroed(size_t bytes) {
  PixelBuffer b;
  bool fresh;
  b.size_ = bytes;
  b.data_ = BufferPool::Instance().Take(bytes, b.capacity_, fresh, true);
  if (!fresh) std::memset(b.data_, 0, bytes);
  return b;
}

void PixelBuffer::Grow(size_t bytes) {
  if (bytes <= size_) return;
  data_ = BufferPool::Instance().Regrow(data_, size_, bytes, capacity_);
  size_ = bytes;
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

Raster::Raster(int width, int height, int channels, int depth) : Raster(width, height, channels, depth, false) {}

Raster::Raster(int width, int height, int channels, int depth, bool zeroed)
    : width_(width), height_(height), channels_(channels), depth_(depth) {
  if (width < 0 || height < 0 || channels < 1 || channels > 8 || (depth != 8 && depth != 16))
    throw std::bad_alloc();
  rowBytes_ = static_cast<size_t>(width) * channels * (depth / 8);
  const size_t bytes = rowBytes_ * static_cast<size_t>(height);
  buffer_ = zeroed ? PixelBuffer::Zeroed(bytes) : PixelBuffer(bytes);
}

Raster Raster::Zeroed(int width, int height, int channels, int depth) {
  return Raster(width, height, channels, depth, true);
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

namespace {

// Spreads n-sample pixels to n + 1 samples in place, from the last pixel back, so
// that no pixel is overwritten before it is read: pixel i moves from i*n to
// i*(n+1), never below where pixels 0..i-1 still lie.
template <typename T, int N>
void SpreadPixels(T* samples, size_t pixels, int n, T value) {
  const int count = N ? N : n;
  for (size_t i = pixels; i-- > 0;) {
    const T* src = samples + i * count;
    T* dst = samples + i * (count + 1);
    dst[count] = value;
    for (int c = count; c-- > 0;) dst[c] = src[c];
  }
}

template <typename T>
void SpreadPixels(T* samples, size_t pixels, int n, T value) {
  if (n == 3)
    SpreadPixels<T, 3>(samples, pixels, n, value);
  else if (n == 1)
    SpreadPixels<T, 1>(samples, pixels, n, value);
  else
    SpreadPixels<T, 0>(samples, pixels, n, value);
}

}  // namespace

void Raster::AppendChannel(uint32_t value) {
  if (channels_ >= 8) throw std::bad_alloc();
  const size_t pixels = static_cast<size_t>(width_) * height_;
  const size_t rowBytes = static_cast<size_t>(width_) * (channels_ + 1) * bytesPerSample();
  buffer_.Grow(rowBytes * height_);
  if (depth_ == 16)
    SpreadPixels(reinterpret_cast<uint16_t*>(data()), pixels, channels_, static_cast<uint16_t>(value));
  else
    SpreadPixels(data(), pixels, channels_, static_cast<uint8_t>(value));
  ++channels_;
  rowBytes_ = rowBytes;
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
