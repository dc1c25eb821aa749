// tessela-modpack MANIFEST -o OUTPUT.cpp [--depfile FILE]
// Writes the static data of a module library; the output is left untouched when it
// would not change, so the module is not rebuilt for nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "module_pack.h"

namespace {

std::string DepfileEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteIfChanged(const std::string& path, const std::string& content) {
  {
    // The inner block closes the reader before the rename below, since some systems refuse to
    // replace a file that is still open.
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == content)
      return true;
  }
  // Writing beside the target and renaming keeps a half-written output from appearing under the
  // real name.
  const std::string temporary = path + ".partial";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a full disk shows up in the stream state tested next, before
  // the rename puts the file in place.
  out.close();
  if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, output, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (manifest.empty() && arg[0] != '-') {
      manifest = arg;
    } else {
      // A second manifest, an unknown option or an option without its value clears the manifest,
      // so the check after the loop prints the usage and returns 2.
      manifest.clear();
      break;
    }
  }
  if (manifest.empty() || output.empty()) {
    std::fprintf(stderr, "usage: tessela-modpack MANIFEST -o OUTPUT.cpp [--depfile FILE]\n");
    return 2;
  }
  tessela::settext::PackResult result;
  std::string error;
  if (!tessela::settext::PackModule(manifest, result, error)) {
    std::fprintf(stderr, "tessela-modpack: %s\n", error.c_str());
    return 1;
  }
  if (!WriteIfChanged(output, result.source)) {
    std::fprintf(stderr, "tessela-modpack: %s: cannot be written\n", output.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = DepfileEscape(output) + ":";
    for (const auto& input : result.inputs) deps += " \\\n  " + DepfileEscape(input);
    if (!WriteIfChanged(depfile, deps + "\n")) {
      std::fprintf(stderr, "tessela-modpack: %s: cannot be written\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
