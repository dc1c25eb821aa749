// The basic suite handed to every plug-in, and the table of suites behind its
// AcquireSuite.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "internals.h"

namespace tessela::hostapp {

SPErr NotImplemented() { return kNotImplemented; }

namespace {

using SuiteKey = std::pair<std::string, int32_t>;

std::map<SuiteKey, const void*>& SuiteTable() {
  static std::map<SuiteKey, const void*> table = {
      {{kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion}, DescriptorProcs()},
      {{kPSActionReferenceSuite, kPSActionReferenceSuiteVersion}, ReferenceProcs()},
      {{kPSActionListSuite, kPSActionListSuiteVersion}, ListProcs()},
      {{kPSActionControlSuite, kPSActionControlSuiteVersion}, ActionControlProcs()},
      {{kPSBasicActionControlSuite, kPSBasicActionControlSuiteVersion}, BasicActionControlProcs()},
      {{kPSDescriptorRegistrySuite, kPSDescriptorRegistrySuiteVersion}, RegistryProcs()},
      {{kPSHandleSuite, kPSHandleSuiteVersion}, HandleProcs()},
      {{kPSUIHooksSuite, kPSUIHooksSuiteVersion}, UIHooksProcs()},
      {{kASZStringSuite, kASZStringSuiteVersion}, ZStringProcs()},
      {{kSPPluginsSuite, kSPPluginsSuiteVersion}, PluginsProcs()},
      {{kPSGetPathSuite, kPSGetPathSuiteVersion}, GetPathProcs()},
  };
  return table;
}

std::mutex& SuiteTableMutex() {
  static std::mutex m;
  return m;
}

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  return Guarded([&]() -> SPErr {
    if (!suite) return kBadParameter;
    *suite = nullptr;
    Host::Internals* in = ServedInternals();
    if (!name || !in) return kBadParameter;
    std::string key(name);
    if (auto fault = in->suiteFaults.find(key); fault != in->suiteFaults.end()) return fault->second;
    const void* procs = FindHostSuite(key, version);
    if (!procs) return kSuiteNotFound;
    ++in->acquisitions[key];
    ++in->outstanding[key];
    *suite = procs;
    return kNoErr;
  });
}

SPErr ReleaseSuite(const char* name, int32_t version) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!name || !in) return kBadParameter;
    auto it = in->outstanding.find(name);
    if (it == in->outstanding.end() || it->second == 0 || !FindHostSuite(name, version))
      return kBadParameter;
    --it->second;
    return kNoErr;
  });
}

int32_t IsEqual(const char* a, const char* b) {
  if (!a || !b) return 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

// Blocks handed out by the basic suite, so that a foreign pointer is refused.
struct Blocks {
  std::mutex mutex;
  std::unordered_set<void*> live;
};
Blocks& LiveBlocks() {
  static Blocks blocks;
  return blocks;
}

SPErr AllocateBlock(size_t size, void** block) {
  if (!block) return kBadParameter;
  *block = std::malloc(size == 0 ? 1 : size);
  if (!*block) return kMemFullErr;
  Blocks& b = LiveBlocks();
  std::lock_guard lock(b.mutex);
  b.live.insert(*block);
  return kNoErr;
}

SPErr FreeBlock(void* block) {
  Blocks& b = LiveBlocks();
  std::lock_guard lock(b.mutex);
  if (!block || !b.live.erase(block)) return kBadParameter;
  std::free(block);
  return kNoErr;
}

SPErr ReallocateBlock(void* block, size_t size, void** newBlock) {
  if (!newBlock) return kBadParameter;
  Blocks& b = LiveBlocks();
  std::lock_guard lock(b.mutex);
  if (!block || !b.live.count(block)) return kBadParameter;
  void* p = std::realloc(block, size == 0 ? 1 : size);
  if (!p) return kMemFullErr;
  b.live.erase(block);
  b.live.insert(p);
  *newBlock = p;
  return kNoErr;
}

const SPBasicSuite kBasic = {AcquireSuite, ReleaseSuite,    IsEqual,       AllocateBlock,
                             FreeBlock,    ReallocateBlock, NotImplemented};

}  // namespace

const SPBasicSuite* BasicSuite() { return &kBasic; }

const void* FindHostSuite(const std::string& name, int32_t version) {
  std::lock_guard lock(SuiteTableMutex());
  auto& table = SuiteTable();
  auto it = table.find({name, version});
  return it == table.end() ? nullptr : it->second;
}

bool RegisterHostSuite(const char* name, int32_t version, const void* procs) {
  if (!name || !procs) return false;
  std::lock_guard lock(SuiteTableMutex());
  return SuiteTable().emplace(SuiteKey{name, version}, procs).second;
}

}  // namespace tessela::hostapp
