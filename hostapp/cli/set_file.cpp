// tessela set-file dump FILE | compile TEXT -o FILE
#include "cli.h"
#include "set_file_command.h"

namespace tessela::cli {
namespace {

int RunSetFile(const std::vector<std::string>& args) {
  return settext::RunSetFileCommand(args, "tessela set-file");
}

const bool registered = RegisterCliCommand(
    {"set-file", settext::kSetFileUsage, "print a binary action-set file as text, or compile the text form", &RunSetFile});

}  // namespace
}  // namespace tessela::cli
