// Every test program that runs Varnex points HOME and XDG_CONFIG_HOME at a fresh
// temporary folder, so the settings store, the documents folder and the run log
// of the person running the tests are never touched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace varnex_test {

inline const std::filesystem::path& UserHome() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnex-home-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    std::filesystem::path dir = made != nullptr ? std::filesystem::path(made) : std::filesystem::path("/tmp");
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    return dir;
  }();
  return home;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace varnex_test
