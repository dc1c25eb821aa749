// The record a module plug-in hands to Varnex by address, and its entry table.
//
// Both plug-ins compile this header, and the record crosses from one library into
// the other as a raw pointer, so its layout is part of the interface between them:
// the static assertions below pin every offset of the 64-bit little-endian layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessela::protocol {

// Module kinds; they name the three module deliverables and order them.
enum : int32_t {
  kNoModuleKind = 0,
  kModuleKindCore = 10,
  kModuleKindTint = 20,
  kModuleKindAcuity = 30,
};

// Entry flag bits that carry meaning for the effects of an entry.
enum : int32_t {
  kEntryPreviewFit = 1 << 0,
  kEntryPreviewZoom = 1 << 4,
  kEntrySizeModeShift = 6,          // two bits: which target-size fields are offered
  kEntrySizeModeMask = 3 << 6,
  kEntryNoBackground = 1 << 8,      // set: the effect does not need a background layer
  kEntryTargetTopLayer = 1 << 9,
};

inline constexpr std::size_t kModuleNameSize = 128;

struct ModuleEntry {
  char name[kModuleNameSize];               // zero-terminated module name
  int32_t flags;
  int32_t reserved0;
  const uint8_t* const* sets;               // one address per set block
  int32_t setCount;
  int32_t reserved1;
  const char* const* tokens;                // postfix condition, one string per token
  int32_t tokenCount;
  int32_t reserved2;
};

struct ModuleRecord {
  void* callbackData;                       // written by the side that receives the record
  int32_t kind;
  int32_t reserved0;
  const uint8_t* identity;                  // scrambled, deflated identity text
  const ModuleEntry* entries;
  int32_t entryCount;
  int32_t reserved1;
  const uint8_t* descriptions;              // scrambled, deflated effect descriptions
};

// The function a module calls with its record when Varnex asks for it.
using ModuleDataCallback = void (*)(ModuleRecord* record);

static_assert(sizeof(void*) == 8, "the module exchange passes 8-byte addresses");

static_assert(sizeof(ModuleRecord) == 48);
static_assert(offsetof(ModuleRecord, callbackData) == 0);
static_assert(offsetof(ModuleRecord, kind) == 8);
static_assert(offsetof(ModuleRecord, identity) == 16);
static_assert(offsetof(ModuleRecord, entries) == 24);
static_assert(offsetof(ModuleRecord, entryCount) == 32);
static_assert(offsetof(ModuleRecord, descriptions) == 40);

static_assert(sizeof(ModuleEntry) == 168);
static_assert(offsetof(ModuleEntry, name) == 0);
static_assert(offsetof(ModuleEntry, flags) == 128);
static_assert(offsetof(ModuleEntry, sets) == 136);
static_assert(offsetof(ModuleEntry, setCount) == 144);
static_assert(offsetof(ModuleEntry, tokens) == 152);
static_assert(offsetof(ModuleEntry, tokenCount) == 160);

}  // namespace tessela::protocol
