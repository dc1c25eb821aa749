#include "tessela/hostapp/registry.h"

#include <cstdio>
#include <filesystem>

#include "tessela/hostapp/descriptor_io.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/host.h"
#include "tessela/live_address.h"

namespace tessela::hostapp {
namespace {
constexpr uint32_t kFileMagic = 0x54535247;  // "TSRG"
constexpr int32_t kFileVersion = 1;

// The list of live addresses belongs to this process and this moment: it is never
// written to the registry file, and what a file holds under its prefix is not taken.
bool IsLiveAddressEntry(const std::string& key) { return key.rfind(kLiveAddressPrefix, 0) == 0; }
}  // namespace

void DescriptorRegistry::Register(const std::string& key, const Descriptor& descriptor,
                                  bool persistent) {
  entries_[key] = Entry{descriptor.Clone(), persistent && !IsLiveAddressEntry(key)};
}

bool DescriptorRegistry::Erase(const std::string& key) { return entries_.erase(key) != 0; }

std::optional<Descriptor> DescriptorRegistry::Get(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.descriptor.Clone();
}

std::vector<std::string> DescriptorRegistry::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

bool DescriptorRegistry::IsPersistent(const std::string& key) const {
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.persistent;
}

// File: magic, version, entry count, then per entry the key (counted text) and the
// flattened descriptor (length, bytes).
void DescriptorRegistry::Load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;  // no file yet: nothing was kept
  const std::vector<uint8_t> bytes = ReadRegularFile(path, kMaxScriptFileBytes, "Read the registry file");
  try {
    ByteReader r(bytes.data(), bytes.size());
    if (r.U32() != kFileMagic || r.I32() != kFileVersion)
      throw HostFailure(kBadParameter, "not a registry file");
    int32_t count = r.I32();
    if (count < 0) throw HostFailure(kBadParameter, "bad entry count");
    for (int32_t i = 0; i < count; ++i) {
      std::string key = r.CountedText();
      int32_t length = r.I32();
      if (length < 0 || static_cast<size_t>(length) > r.remaining())
        throw HostFailure(kBadParameter, "bad entry length");
      const uint8_t* p = bytes.data() + r.offset();
      Descriptor d = UnflattenDescriptor(p, static_cast<size_t>(length));
      for (int32_t k = 0; k < length; ++k) r.U8();
      if (!IsLiveAddressEntry(key)) entries_[key] = Entry{std::move(d), true};
    }
  } catch (const HostFailure& e) {
    throw HostFailure(kBadParameter, "registry file " + path + ": " + e.what());
  }
}

void DescriptorRegistry::Save(const std::string& path) const {
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  int32_t count = 0;
  for (const auto& [key, entry] : entries_) count += entry.persistent ? 1 : 0;
  std::error_code ec;
  if (count == 0 && !std::filesystem::exists(path, ec)) return;  // nothing kept, nothing to forget
  w.U32(kFileMagic);
  w.I32(kFileVersion);
  w.I32(count);
  for (const auto& [key, entry] : entries_) {
    if (!entry.persistent) continue;
    w.CountedText(key);
    std::vector<uint8_t> flat = FlattenDescriptor(entry.descriptor);
    w.I32(static_cast<int32_t>(flat.size()));
    bytes.insert(bytes.end(), flat.begin(), flat.end());
  }
  WriteFileReplacing(path, bytes.data(), bytes.size(), "Write the registry file");
}

}  // namespace tessela::hostapp
