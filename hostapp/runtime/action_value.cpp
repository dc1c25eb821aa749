#include "tessela/hostapp/action_value.h"

#include <cstdio>

namespace tessela::hostapp {

std::string FourCCText(TypeID id) {
  char c[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
  bool printable = true;
  for (char ch : c)
    if (ch < 0x20 || ch > 0x7e) printable = false;
  if (printable) return std::string(c, 4);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%u", static_cast<unsigned>(id));
  return buf;
}

}  // namespace tessela::hostapp
