// Addresses that one plug-in hands another as 8 bytes of raw data (the module
// exchange: a module's record, Varnex's callback and its context). Plug-ins are
// separate libraries that share no symbols, so the addresses valid right now are
// listed in the host's descriptor registry: the giver lists an address for exactly
// as long as it is valid, and the receiver looks it up before it writes through it
// or calls it. A descriptor that did not come from a plug-in in this process (a
// script, an action file, a recorded step) can name no listed address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tessela/host_api.h"

namespace tessela {

// The keys under which raw data is an address. The host refuses them in any
// descriptor that comes from outside.
inline constexpr TypeID kKeyCallerRecord = TS_FOURCC('T', 'S', 'D', 't');  // a module's record
inline constexpr const char* kCallbackKey = "GetModuleData";              // Varnex's callback
inline constexpr const char* kCallbackDataKey = "CallbackData";           // the callback's context

// Registry entries under this prefix are the host's list of live addresses: never
// kept across runs, never read from a registry file.
inline constexpr const char* kLiveAddressPrefix = "Tessela Live Address ";

// What an address is for; an address listed for one purpose is not live for another.
inline constexpr const char* kPurposeCallerRecord = "record";
inline constexpr const char* kPurposeCallback = "callback";

// The registry key of an address (with the value that must travel with it, or null).
inline std::string LiveAddressKey(const char* purpose, const void* address, const void* companion) {
  char text[64];
  std::snprintf(text, sizeof text, " %016llx %016llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(companion)));
  return kLiveAddressPrefix + std::string(purpose) + text;
}

}  // namespace tessela

namespace tessela::frame {

// Lists an address as live for the scope's lifetime. Listing twice is counted, so
// a nested call that hands out the same address leaves it listed for the outer one.
class LiveAddress {
 public:
  LiveAddress(const char* purpose, const void* address, const void* companion = nullptr) noexcept;
  ~LiveAddress();
  LiveAddress(const LiveAddress&) = delete;
  LiveAddress& operator=(const LiveAddress&) = delete;
  // 0 when the address is listed; otherwise the registry's code, and the address
  // must not be handed out.
  SPErr code() const { return code_; }

 private:
  std::string key_;
  SPErr code_ = 0;
};

// True when a live call in this process lists the address for this purpose (and
// with this companion value).
bool IsLiveAddress(const char* purpose, const void* address, const void* companion = nullptr) noexcept;

// Reads an address handed over as raw data: only an item of exactly 8 bytes is
// read. Returns the descriptor suite's code, or 'Parm' for another length.
SPErr ReadAddress(PIActionDescriptor d, TypeID key, void*& address) noexcept;

}  // namespace tessela::frame
