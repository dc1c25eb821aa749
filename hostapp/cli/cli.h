// Subcommands of the `tessela` program register themselves from their own file:
//   static const bool registered = RegisterCliCommand({"info", "IMAGE", "...", &RunInfo});
#pragma once

#include <string>
#include <vector>

namespace tessela::cli {

struct CliCommand {
  const char* name;     // first word after "tessela"
  const char* usage;    // arguments, shown in help
  const char* summary;  // one line
  int (*run)(const std::vector<std::string>& args);  // args after the name; returns the exit code
};

bool RegisterCliCommand(CliCommand command);

}  // namespace tessela::cli
