#include "engine/term_name.h"

#include <cstring>

#include "tessela/frame.h"
#include "tessela/vocabulary.h"

namespace varnex {

namespace {

constexpr uint32_t kTermCapacity = 1000;

std::string Quoted(TypeID id) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((id >> shift) & 0xFF);
  text += "'";
  return text;
}

}  // namespace

std::string TermName(TypeID id, const char* kind) {
  // Codes made of printable characters start at 0x20202020; anything below is a
  // run-time ID the host handed out for a string ID.
  if (static_cast<int32_t>(id) < 0x20202020) {
    char text[kTermCapacity] = {};
    bool named = false;
    try {
      named = tessela::frame::ActionControl().TypeIDToStringID(id, text, kTermCapacity) == 0;
    } catch (const tessela::frame::HostError&) {
    }
    if (named) {
      text[kTermCapacity - 1] = '\0';
      return text[0] != '\0' ? std::string(text) : Quoted(id);
    }
  }
  const std::string_view name = tessela::vocabulary::TermNameOf(id, kind != nullptr ? kind : "");
  if (!name.empty()) return std::string(name);
  return Quoted(id);
}

}  // namespace varnex
