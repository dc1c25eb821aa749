#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

namespace {

InstructionSet Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    return InstructionSet::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("f16c"))
    return InstructionSet::Avx2;
  return InstructionSet::Baseline;
}

// TESSELA_INSTRUCTION_SET=baseline or avx2 caps the start value, so that a whole
// program (the tessela command with its plug-ins) computes the same pixels on
// every processor, as the stored checksums of the effect-library tests need.
InstructionSet StartLimit() {
  const char* cap = std::getenv("TESSELA_INSTRUCTION_SET");
  if (cap != nullptr && std::strcmp(cap, "baseline") == 0) return InstructionSet::Baseline;
  if (cap != nullptr && std::strcmp(cap, "avx2") == 0) return InstructionSet::Avx2;
  return InstructionSet::Avx512;
}

const InstructionSet kAvailable = Detect();
std::atomic<InstructionSet> g_limit{StartLimit()};

}  // namespace

InstructionSet ActiveInstructionSet() {
  InstructionSet limit = g_limit.load(std::memory_order_relaxed);
  return static_cast<int>(limit) < static_cast<int>(kAvailable) ? limit : kAvailable;
}

void LimitInstructionSet(InstructionSet most) { g_limit.store(most, std::memory_order_relaxed); }

}  // namespace tessela::hostapp
