// Fuzz target for action files as `tessela replay` reads them (the host's binary
// action format, descriptors included). Whatever decodes must encode to bytes that
// decode and encode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "action_file.h"
#include "tessela/hostapp/host.h"

using namespace tessela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  cli::ActionFileContent content;
  try {
    content = cli::DecodeActionFile(bytes);
  } catch (const hostapp::HostFailure&) {
    return 0;
  }
  const std::vector<uint8_t> encoded = cli::EncodeActionFile(content);
  try {
    if (cli::EncodeActionFile(cli::DecodeActionFile(encoded)) != encoded) __builtin_trap();
  } catch (const hostapp::HostFailure&) {
    __builtin_trap();  // the writer made something its own reader refuses
  }
  return 0;
}
