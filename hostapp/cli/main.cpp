#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch.h"
#include "cli.h"
#include "common.h"

namespace tessela::cli {
namespace {
std::map<std::string, CliCommand>& Commands() {
  static std::map<std::string, CliCommand> commands;
  return commands;
}

void PrintHelp() {
  std::printf("usage: tessela COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& [name, command] : Commands())
    std::printf("  %-10s %s\n  %-10s   %s\n", name.c_str(), command.usage, "", command.summary);
  std::printf("\n%s\n%s", BatchOptionsHelp(), HostOptionsHelp());
}
}  // namespace

bool RegisterCliCommand(CliCommand command) {
  Commands()[command.name] = command;
  return true;
}

}  // namespace tessela::cli

int main(int argc, char** argv) {
  using namespace tessela::cli;
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
      !std::strcmp(argv[1], "-h")) {
    PrintHelp();
    return argc < 2 ? 2 : 0;
  }
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::fprintf(stderr, "tessela: unknown command '%s' (try 'tessela help')\n", argv[1]);
    return 2;
  }
  // The commands report their own failures; whatever escapes them still ends in
  // words and a failing code, never in an abort.
  try {
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.run(args);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tessela %s: not enough memory\n", argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessela %s: %s\n", argv[1], e.what());
  } catch (...) {
    std::fprintf(stderr, "tessela %s: failed for an unknown reason\n", argv[1]);
  }
  return 1;
}
