// The vector kernels compiled for avx2. Standard headers come before the target
// switch so that nothing shared with other files is compiled for it.
// The intrinsics headers of GCC 12 trip its own uninitialised-value analysis.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "pixel_internal.h"
#include "blend_rows.h"
#include "custom_filter.h"
#include "recursive_gaussian.h"

#pragma GCC target("avx2,fma,bmi,bmi2,f16c,popcnt")
#define TS_SIMD_LEVEL 1
#define TS_SIMD_NS isa_avx2
#include "simd.h"

#include "blend_kernels.inc"
#include "custom_filter.inc"
#include "gaussian_passes.inc"
#include "point_kernels.inc"
