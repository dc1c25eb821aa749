// The host's descriptor registry: descriptors kept under a text key between plug-in
// calls. Entries are copies; Get hands out another copy. Persistent entries are also
// written to the settings' registry file (when one is set) and read back by the next
// host; the others last until the host quits.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tessela/hostapp/action_value.h"

namespace tessela::hostapp {

class DescriptorRegistry {
 public:
  void Register(const std::string& key, const Descriptor& descriptor, bool persistent);
  bool Erase(const std::string& key);
  std::optional<Descriptor> Get(const std::string& key) const;
  bool Has(const std::string& key) const { return entries_.count(key) != 0; }
  bool IsPersistent(const std::string& key) const;
  size_t Count() const { return entries_.size(); }
  std::vector<std::string> Keys() const;  // in key order

  // The persistent entries to and from a file. Load keeps what it could read and
  // throws HostFailure naming the file when it is damaged; Save writes a new file
  // and replaces the old one only when the whole file was written.
  void Load(const std::string& path);
  void Save(const std::string& path) const;

 private:
  struct Entry {
    Descriptor descriptor;
    bool persistent;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace tessela::hostapp
