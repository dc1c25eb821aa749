// Writes the fuzz target's seed corpus: every text-form set file given, compiled,
// as a decoded set file (mode 1) and as a stored set block (mode 0), and every
// other text file as a stored line block (mode 2).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block_pack.h"
#include "set_text.h"
#include "tessela/protocol/module_stream.h"

namespace {

bool Write(const std::string& path, uint8_t mode, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(mode));
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seed_corpus OUTDIR (sets|lines) FILE... \n");
    return 2;
  }
  const std::string dir = argv[1];
  bool sets = true;
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "sets" || arg == "lines") {
      sets = arg == "sets";
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = dir + "/seed-" + std::to_string(count++);
    if (!sets) {
      const std::vector<uint8_t> content(text.begin(), text.end());
      if (!Write(name + "-lines", 2, tessela::settext::PackBlock(content, tessela::protocol::kIdentityStart))) return 1;
      continue;
    }
    std::vector<uint8_t> binary;
    std::string error;
    if (!tessela::settext::CompileSetText(text, binary, error)) {
      std::fprintf(stderr, "seed_corpus: %s:%s\n", arg.c_str(), error.c_str());
      return 1;
    }
    if (!Write(name + "-file", 1, binary) ||
        !Write(name + "-block", 0, tessela::settext::PackBlock(binary, tessela::protocol::kSetStart)))
      return 1;
  }
  return 0;
}
