// Forced into the host's vector kernels in the fuzz build only: GCC's
// __builtin_shuffle (one or two vectors and a mask vector) does not exist in clang,
// which the fuzzer needs. Lane by lane, the same result.
#pragma once

#if defined(__clang__)
template <typename V, typename M>
inline V FuzzShuffle(V a, M mask) {
  constexpr int lanes = sizeof(V) / sizeof(a[0]);
  V out = a;
  for (int i = 0; i < lanes; ++i) out[i] = a[mask[i] & (lanes - 1)];
  return out;
}
template <typename V, typename M>
inline V FuzzShuffle(V a, V b, M mask) {
  constexpr int lanes = sizeof(V) / sizeof(a[0]);
  V out = a;
  for (int i = 0; i < lanes; ++i) {
    const int k = mask[i] & (2 * lanes - 1);
    out[i] = k < lanes ? a[k] : b[k - lanes];
  }
  return out;
}
#define __builtin_shuffle(...) FuzzShuffle(__VA_ARGS__)
#endif
