// The host's first check on descriptors from outside: raw data under a key whose
// bytes plug-ins take as an address (a record Varnex writes into, a callback a
// module calls) never reaches a plug-in from a script, an action file or a
// recorded step, however deep it sits.
#include "internals.h"
#include "tessela/live_address.h"

namespace tessela::hostapp {
namespace {

bool IsAddressKey(TypeID key) {
  static const TypeID kKeys[] = {kKeyCallerRecord, StringIDToTypeID(kCallbackKey),
                                 StringIDToTypeID(kCallbackDataKey)};
  for (TypeID k : kKeys)
    if (key == k) return true;
  return false;
}

std::string FindInValue(const Value& value, const std::string& where);

std::string FindInDescriptor(const Descriptor& d, const std::string& where) {
  for (const auto& [key, value] : d.Items()) {
    const std::string here = where.empty() ? IDText(key) : where + " > " + IDText(key);
    if (value.type == typeRawData && IsAddressKey(key)) return here;
    std::string found = FindInValue(value, here);
    if (!found.empty()) return found;
  }
  return {};
}

std::string FindInValue(const Value& value, const std::string& where) {
  if (value.object) return FindInDescriptor(*value.object, where);
  if (value.list) {
    const auto& items = value.list->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      std::string found = FindInValue(items[i], where + " item " + std::to_string(i + 1));
      if (!found.empty()) return found;
    }
  }
  return {};
}

}  // namespace

std::string AddressKeyPath(const Descriptor& d) { return FindInDescriptor(d, {}); }

}  // namespace tessela::hostapp
