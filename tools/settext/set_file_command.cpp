/*
 * Turns a binary set file into text on standard output, or set text into a binary file, and
 * reports the result as an exit code. RunSetFileCommand picks the subcommand by word count and
 * position. Both subcommands read their whole input first and produce output only after parsing or
 * compiling has succeeded.
 */
#include "set_file_command.h"

#include <cstdio>

#include "set_text.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/host.h"

namespace tessela::settext {

namespace {

using tessela::hostapp::HostFailure;

std::string ReadAll(const std::string& path, const char* what) {
  return tessela::hostapp::ReadRegularText(path, tessela::hostapp::kMaxScriptFileBytes, what);
}

int Usage(const std::string& program) {
  std::fprintf(stderr, "usage: %s dump FILE\n       %s compile TEXT -o FILE\n", program.c_str(), program.c_str());
  return 2;
}

int Dump(const std::string& program, const std::string& path) {
  const std::string data = ReadAll(path, "Read the set file");
  protocol::ActionFile file;
  std::string error;
  if (!ParseSetFile(std::vector<uint8_t>(data.begin(), data.end()), file, error)) {
    std::fprintf(stderr, "%s: %s: not a readable set file: %s\n", program.c_str(), path.c_str(), error.c_str());
    return 1;
  }
  const std::string text = PrintSetText(file);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Compile(const std::string& program, const std::string& input, const std::string& output) {
  const std::string text = ReadAll(input, "Read the set text");
  std::vector<uint8_t> binary;
  std::string error;
  if (!CompileSetText(text, binary, error)) {
    // CompileSetText starts its error with line and column, so the joined message reads like
    // "basic.txt:3:5: what".
    std::fprintf(stderr, "%s:%s\n", input.c_str(), error.c_str());
    return 1;
  }
  tessela::hostapp::WriteFileReplacing(output, binary.data(), binary.size(), "Write the set file");
  return 0;
}

}  // namespace

int RunSetFileCommand(const std::vector<std::string>& args, const std::string& program) {
  try {
    if (args.size() == 2 && args[0] == "dump") return Dump(program, args[1]);
    if (args.size() == 4 && args[0] == "compile" && args[2] == "-o") return Compile(program, args[1], args[3]);
    // "-o FILE" may also come before the text, which swaps the indices: the input is args[3] and
    // the output args[2].
    if (args.size() == 4 && args[0] == "compile" && args[1] == "-o") return Compile(program, args[3], args[2]);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 1;
  }
  // Word lists that match no form above, an empty one included, end here with code 2.
  return Usage(program);
}

}  // namespace tessela::settext
