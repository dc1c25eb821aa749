// Kernels compiled once per instruction set (see simd.h) and the choice between
// them at run time.
#pragma once

#include "tessela/hostapp/pixel_ops.h"

// Declares `ret name args` in the namespace of every instruction set.
#define TS_ISA_DECLARE(ret, name, args) \
  namespace isa_baseline {              \
  ret name args;                        \
  }                                     \
  namespace isa_avx2 {                  \
  ret name args;                        \
  }                                     \
  namespace isa_avx512 {                \
  ret name args;                        \
  }

// Calls the copy of name for the active instruction set.
#define TS_ISA_CALL(name, ...)                                   \
  do {                                                           \
    switch (::tessela::hostapp::ActiveInstructionSet()) {        \
      case ::tessela::hostapp::InstructionSet::Avx512:           \
        isa_avx512::name(__VA_ARGS__);                           \
        break;                                                   \
      case ::tessela::hostapp::InstructionSet::Avx2:             \
        isa_avx2::name(__VA_ARGS__);                             \
        break;                                                   \
      default:                                                   \
        isa_baseline::name(__VA_ARGS__);                         \
        break;                                                   \
    }                                                            \
  } while (0)
