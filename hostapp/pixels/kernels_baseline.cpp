// The vector kernels compiled for baseline. Standard headers come before the target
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


#define TS_SIMD_LEVEL 0
#define TS_SIMD_NS isa_baseline
#include "simd.h"

#include "blend_kernels.inc"
#include "custom_filter.inc"
#include "gaussian_passes.inc"
#include "point_kernels.inc"
