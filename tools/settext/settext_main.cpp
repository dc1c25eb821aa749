// tessela-settext: the set-file command without the host.
#include <string>
#include <vector>

#include "set_file_command.h"

int main(int argc, char** argv) {
  return tessela::settext::RunSetFileCommand(std::vector<std::string>(argv + 1, argv + argc), "tessela-settext");
}
