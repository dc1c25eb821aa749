// Runs the built tessela program as a user does, from a shell, with Varnex's
// settings and run log kept inside a folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessela::testing {

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// `program args...` with HOME and XDG_CONFIG_HOME inside dir; its output is kept in
// dir/stdout.txt and dir/stderr.txt.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& dir) {
  std::string command = Quote(program);
  for (const std::string& a : args) command += " " + Quote(a);
  const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  command = "HOME=" + Quote(dir.string()) + " XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " " + command +
            " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  Outcome o;
  const int status = std::system(command.c_str());
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadText(out);
  o.err = ReadText(err);
  return o;
}

// A folder of the test program's own for whatever the programs it runs read and
// write (inputs, outputs, Varnex's settings): prefix and the process number.
inline const std::filesystem::path& ProgramWorkFolder(const std::string& prefix) {
  static const std::filesystem::path dir = [&] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// For tests against stored checksums: the programs run compute with the baseline
// instructions, whose results are the same on every x86-64 processor (the vector
// variants differ in the last level), so the checksums hold on any machine. The
// work folder goes at the end.
class BaselineProgramEnvironment : public ::testing::Environment {
 public:
  explicit BaselineProgramEnvironment(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void SetUp() override { ::setenv("TESSELA_INSTRUCTION_SET", "baseline", 1); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace tessela::testing
