// The "set-file" command shared by the tessela program and the stand-alone tool:
//   set-file dump FILE              print a binary set file as text
//   set-file compile TEXT -o FILE   compile the text form into a binary set file
#pragma once

#include <string>
#include <vector>

namespace tessela::settext {

inline constexpr const char* kSetFileUsage = "dump FILE | compile TEXT -o FILE";

// args: the words after "set-file"; program: the name used in messages. Returns the
// exit code (0 success, 1 failure, 2 wrong usage).
int RunSetFileCommand(const std::vector<std::string>& args, const std::string& program);

}  // namespace tessela::settext
