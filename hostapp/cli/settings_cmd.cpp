// tessela settings [HOST OPTIONS]
#include <cstdio>

#include "cli.h"
#include "common.h"

namespace tessela::cli {
namespace {

int RunSettings(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions options;
  std::string error;
  if (!TakeHostOptions(args, options, error)) {
    std::fprintf(stderr, "tessela settings: %s\n", error.c_str());
    return 2;
  }
  if (!args.empty()) {
    std::fprintf(stderr, "tessela settings: unknown argument \"%s\" (try 'tessela help')\n", args[0].c_str());
    return 2;
  }
  try {
    const hostapp::HostSettings settings = MakeSettings(options);
    for (const auto& [key, value] : hostapp::ListSettings(settings))
      std::printf("%s = %s\n", key.c_str(), value.c_str());
  } catch (const hostapp::HostFailure& e) {
    std::fprintf(stderr, "tessela settings: %s\n", e.what());
    return 2;
  }
  return 0;
}

const bool registered = RegisterCliCommand(
    {"settings", "[HOST OPTIONS]",
     "print the host settings in effect, in the form a settings file takes", &RunSettings});

}  // namespace
}  // namespace tessela::cli
