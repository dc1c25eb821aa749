// Fuzz target for module conditions: a token list, one token per line, evaluated
// against fixed answers about the host and the document (the answers are not what
// is read from outside; the tokens are).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "modules/catalogue_condition.h"

namespace {

class FixedSource : public varnex::ConditionSource {
 public:
  double HostVersion() override { return 25.0; }
  std::string DocumentProfile() override { return "sRGB IEC61966-2.1"; }
  std::string HostName() override { return "Tessela"; }
  bool HasCameraData() override { return true; }
  double Resolution() override { return 300.0; }
  double WidthInPoints() override { return 720.0; }
  std::string ModeName() override { return "RGBColor"; }
  double EdgeWidth() override { return 12.5; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Module files hold short lists; a long one only measures the fuzzer's patience.
  if (size > 4096) return 0;
  const std::vector<std::string> lines = tessela::fuzz::SplitLines(data, size);
  std::vector<const char*> tokens;
  tokens.reserve(lines.size());
  for (const std::string& line : lines) tokens.push_back(line.c_str());
  FixedSource source;
  (void)varnex::EvaluateCondition(tokens.data(), static_cast<int32_t>(tokens.size()), source);
  return 0;
}
