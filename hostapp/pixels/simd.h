// Float vectors for the pixel kernels, in the width of one instruction set.
//
// A kernel source (*.inc) is compiled once per instruction set by a small .cpp
// that includes every standard header first, then switches the target with
// `#pragma GCC target`, defines TS_SIMD_LEVEL (0 baseline, 1 AVX2, 2 AVX-512) and
// TS_SIMD_NS, and includes this header and the kernel source. Everything here has
// internal linkage, so no copy compiled for a wider instruction set can stand in
// for another one at link time.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <utility>

#ifndef TS_SIMD_LEVEL
#error "TS_SIMD_LEVEL must be defined before including simd.h"
#endif

// Vectors are passed by value only between functions of one file.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tessela::hostapp::pixel_detail {
namespace {

#if TS_SIMD_LEVEL == 2
constexpr int kLanes = 16;
#elif TS_SIMD_LEVEL == 1
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif

typedef float vf __attribute__((vector_size(kLanes * 4)));
typedef int32_t vi __attribute__((vector_size(kLanes * 4)));

inline vf Splat(float x) { return vf{} + x; }

// --- Loads: min(valid, kLanes) samples as floats, the rest 0 ----------------------

inline vf LoadFull(const uint8_t* p) {
#if TS_SIMD_LEVEL == 2
  return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#elif TS_SIMD_LEVEL == 1
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  return vf{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

inline vf LoadFull(const uint16_t* p) {
#if TS_SIMD_LEVEL == 2
  return _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
#elif TS_SIMD_LEVEL == 1
  return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#else
  return vf{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

template <typename T>
inline vf LoadLanes(const T* p, int valid) {
  if (valid >= kLanes) return LoadFull(p);
  T tmp[kLanes] = {};
  if (valid > 0) std::memcpy(tmp, p, sizeof(T) * static_cast<size_t>(valid));
  return LoadFull(tmp);
}

// --- Stores of values already rounded and clamped (RoundClamp) -------------------

inline void StoreFull(uint8_t* p, vf v) {
#if TS_SIMD_LEVEL == 2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(v)));
#elif TS_SIMD_LEVEL == 1
  __m256i i = _mm256_cvttps_epi32(v);
  __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
#else
  for (int i = 0; i < kLanes; ++i) p[i] = static_cast<uint8_t>(static_cast<int>(v[i]));
#endif
}

inline void StoreFull(uint16_t* p, vf v) {
#if TS_SIMD_LEVEL == 2
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(v)));
#elif TS_SIMD_LEVEL == 1
  __m256i i = _mm256_cvttps_epi32(v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1)));
#else
  for (int i = 0; i < kLanes; ++i) p[i] = static_cast<uint16_t>(static_cast<int>(v[i]));
#endif
}

template <typename T>
inline void StoreLanes(T* p, vf v, int valid) {
  if (valid >= kLanes) return StoreFull(p, v);
  if (valid <= 0) return;
  T tmp[kLanes];
  StoreFull(tmp, v);
  std::memcpy(p, tmp, sizeof(T) * static_cast<size_t>(valid));
}

// Rounds to the nearest integer value inside 0..maxValue (still as float).
inline vf RoundClamp(vf v, float maxValue) {
  v += 0.5f;
  v = v > 0.0f ? v : vf{};
  return v < maxValue ? v : Splat(maxValue);
}

// --- Transposition ---------------------------------------------------------------

// Lane c of the low result of a stage with distance D (rows i, i + D): a's column c
// where bit D is clear, else b's column c - D; of the high result: a's c + D, else
// b's c.
template <int D, int... C>
inline vi StageMask(std::integer_sequence<int, C...>, bool high) {
  return high ? vi{((C & D) ? kLanes + C : C + D)...} : vi{((C & D) ? kLanes + C - D : C)...};
}

// Transposes a kLanes x kLanes matrix held as kLanes row vectors by swapping the
// off-diagonal blocks at every block size.
template <int D>
inline void TransposeStage(vf* m) {
  const vi low = StageMask<D>(std::make_integer_sequence<int, kLanes>{}, false);
  const vi high = StageMask<D>(std::make_integer_sequence<int, kLanes>{}, true);
  for (int i = 0; i < kLanes; ++i) {
    if (i & D) continue;
    vf a = m[i], b = m[i + D];
    m[i] = __builtin_shuffle(a, b, low);
    m[i + D] = __builtin_shuffle(a, b, high);
  }
}

// Lane i holds lane `last of its pixel` of v: the transparency of pixels of CH
// channels, the first pixel starting at lane 0.
template <int CH, int... I>
inline vf SpreadLast(vf v, std::integer_sequence<int, I...>) {
  return __builtin_shuffle(v, vi{((I / CH) * CH + CH - 1)...});
}

inline void Transpose(vf* m) {
  if constexpr (kLanes >= 16) TransposeStage<8>(m);
  if constexpr (kLanes >= 8) TransposeStage<4>(m);
  TransposeStage<2>(m);
  TransposeStage<1>(m);
}

}  // namespace
}  // namespace tessela::hostapp::pixel_detail
