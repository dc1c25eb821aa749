#include "set_file_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "set_text.h"

namespace tessela::settext {

namespace {

bool ReadAll(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Usage(const std::string& program) {
  std::fprintf(stderr, "usage: %s dump FILE\n       %s compile TEXT -o FILE\n", program.c_str(), program.c_str());
  return 2;
}

int Dump(const std::string& program, const std::string& path) {
  std::string data;
  if (!ReadAll(path, data)) {
    std::fprintf(stderr, "%s: %s: cannot be read\n", program.c_str(), path.c_str());
    return 1;
  }
  varnex::ActionFile file;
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
  std::string text;
  if (!ReadAll(input, text)) {
    std::fprintf(stderr, "%s: %s: cannot be read\n", program.c_str(), input.c_str());
    return 1;
  }
  std::vector<uint8_t> binary;
  std::string error;
  if (!CompileSetText(text, binary, error)) {
    std::fprintf(stderr, "%s:%s\n", input.c_str(), error.c_str());
    return 1;
  }
  // Written beside the target and renamed, so a failed write leaves no half file.
  const std::string temporary = output + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      std::fprintf(stderr, "%s: %s: cannot be written\n", program.c_str(), output.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "%s: %s: cannot be written\n", program.c_str(), output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int RunSetFileCommand(const std::vector<std::string>& args, const std::string& program) {
  if (args.size() == 2 && args[0] == "dump") return Dump(program, args[1]);
  if (args.size() == 4 && args[0] == "compile" && args[2] == "-o") return Compile(program, args[1], args[3]);
  if (args.size() == 4 && args[0] == "compile" && args[1] == "-o") return Compile(program, args[3], args[2]);
  return Usage(program);
}

}  // namespace tessela::settext
