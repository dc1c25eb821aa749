// Fuzz target for descriptors written as JSON, as `tessela play --args` and play
// scripts hand them to the host. Whatever reads must write back (both layouts) and
// read again to an equal descriptor, and survive the flattened form plug-ins and
// action files carry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tessela/hostapp/descriptor_io.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/host.h"

using namespace tessela::hostapp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Descriptor d;
  try {
    d = DescriptorFromJson(text, "fuzz.json");
  } catch (const HostFailure&) {
    return 0;
  }
  for (int indent : {2, 0}) {
    const std::string written = DescriptorToJson(d, indent);
    Descriptor again;
    try {
      again = DescriptorFromJson(written, "written.json");
    } catch (const HostFailure&) {
      __builtin_trap();  // the writer made something its own reader refuses
    }
    if (!(again == d)) __builtin_trap();
  }
  const std::vector<uint8_t> flat = FlattenDescriptor(d);
  if (!(UnflattenDescriptor(flat.data(), flat.size()) == d)) __builtin_trap();
  return 0;
}
