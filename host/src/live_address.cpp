/*
 * Lists addresses in the host's registry so that other code can ask whether an address is
 * currently listed. Each listing is a count stored under a key built from purpose, address and
 * companion: a LiveAddress object adds one when constructed and takes one off when destroyed.
 * IsLiveAddress reports whether the count is above zero.
 */
#include "tessela/live_address.h"

#include "tessela/frame.h"
#include "tessela/codes.h"

namespace tessela::frame {
namespace {

static_assert(sizeof(void*) == 8, "the exchange passes addresses as 8 bytes of raw data");

// How many listings the registry holds under key (0 when none).
int32_t ListedCount(const std::string& key) {
  PIActionDescriptor entry = nullptr;
  if (Registry().Get(key.c_str(), &entry) != 0 || entry == nullptr) return 0;
  int32_t count = 0;
  if (Descriptors().GetInteger(entry, code::keyCount, &count) != 0) count = 0;
  Descriptors().Free(entry);
  return count;
}

SPErr SetListedCount(const std::string& key, int32_t count) {
  // With two objects on one key the count runs 1, 2, 1, and the last destructor passes 0, which
  // removes the entry altogether.
  if (count <= 0) return Registry().Erase(key.c_str());
  PIActionDescriptor entry = nullptr;
  SPErr code = Descriptors().Make(&entry);
  if (code != 0) return code;
  code = Descriptors().PutInteger(entry, code::keyCount, count);
  if (code == 0) code = Registry().Register(key.c_str(), entry, 0);
  Descriptors().Free(entry);
  return code;
}

}  // namespace

LiveAddress::LiveAddress(const char* purpose, const void* address, const void* companion) noexcept {
  try {
    key_ = LiveAddressKey(purpose, address, companion);
    code_ = SetListedCount(key_, ListedCount(key_) + 1);
  } catch (const HostError& e) {
    code_ = e.code();
  } catch (...) {
    code_ = kErrParm;
  }
}

LiveAddress::~LiveAddress() {
  // A listing that failed was not counted, so taking one off here could end another object's
  // listing.
  if (code_ != 0) return;
  try {
    SetListedCount(key_, ListedCount(key_) - 1);
  } catch (...) {
    // The suites were acquired for the listing; nothing is left to report to.
  }
}

bool IsLiveAddress(const char* purpose, const void* address, const void* companion) noexcept {
  if (address == nullptr) return false;
  try {
    return ListedCount(LiveAddressKey(purpose, address, companion)) > 0;
  } catch (...) {
    return false;
  }
}

SPErr ReadAddress(PIActionDescriptor d, TypeID key, void*& address) noexcept {
  address = nullptr;
  try {
    const auto& procs = Descriptors();
    int32_t length = 0;
    SPErr code = procs.GetDataLength(d, key, &length);
    if (code != 0) return code;
    // Checked before the copy because GetData writes into address, which has room for exactly 8
    // bytes.
    if (length != static_cast<int32_t>(sizeof address)) return kErrParm;
    return procs.GetData(d, key, &address);
  } catch (const HostError& e) {
    return e.code();
  } catch (...) {
    return kErrParm;
  }
}

}  // namespace tessela::frame
