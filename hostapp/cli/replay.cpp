// tessela replay: plays the commands of an action file on an image, as the host
// replays a recorded action, and saves the result.
#include <cstdio>

#include "action_file.h"
#include "cli.h"
#include "run.h"
#include "tessela/hostapp/document_set.h"

namespace tessela::cli {
namespace {

using hostapp::HostFailure;

int Replay(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions hostOptions;
  std::string actionFile, input, output;
  bool overwrite = false, allowFileSteps = false;
  try {
    std::string error;
    if (!TakeHostOptions(args, hostOptions, error)) throw HostFailure(kParamErr, error);
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "-o" || a == "--output") {
        if (i + 1 >= args.size()) throw HostFailure(kParamErr, a + " needs a value");
        output = args[++i];
      } else if (a == "--overwrite") overwrite = true;
      else if (a == kAllowFileStepsOption) allowFileSteps = true;
      else if (!a.empty() && a[0] == '-') throw HostFailure(kParamErr, "unknown option " + a);
      else if (actionFile.empty()) actionFile = a;
      else if (input.empty()) input = a;
      else throw HostFailure(kParamErr, "unexpected argument " + a);
    }
    if (actionFile.empty() || input.empty()) throw HostFailure(kParamErr, "give an action file and an input image");
    if (output.empty()) throw HostFailure(kParamErr, "no output image (-o OUT)");
    RefuseReplacingInput(input, output, overwrite);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela replay: %s\n", e.what());
    return 2;
  }

  try {
    const ActionFileContent content = DecodeActionFile(ReadFileBytes(actionFile));
    std::unique_ptr<hostapp::Host> host = MakeHost(hostOptions);
    LimitFileSteps(*host, input, output, overwrite, allowFileSteps);
    hostapp::Document& document = OpenInput(*host, input);
    const uint32_t documentID = document.id();
    for (const ActionEffect& effect : content.effects) {
      int step = 0;
      for (const ActionCommand& command : effect.commands) {
        ++step;
        if (!command.enabled) continue;
        hostapp::Descriptor result;
        const SPErr code = host->Play(command.event, command.hasDescriptor ? &command.descriptor : nullptr,
                                      command.withDialog ? kDialogDisplay : kDialogDontDisplay, result);
        if (code != 0) {
          const std::string message = ResultMessage(result);
          std::fprintf(stderr, "tessela replay: %s, step %d of %zu (%s) failed with %s%s%s; %s was not written\n",
                       effect.name.c_str(), step, effect.commands.size(), command.title.c_str(),
                       CodeText(code).c_str(), message.empty() ? "" : ": ", message.c_str(), output.c_str());
          return 1;
        }
      }
    }
    hostapp::Document* done = host->documents().FindById(documentID);
    if (done == nullptr) done = host->documents().Active();
    if (done == nullptr) throw HostFailure(kParamErr, "the action closed the image");
    SaveOutput(*done, output);
    return 0;
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela replay: %s\n", e.what());
    return 1;
  }
}

const bool registered = RegisterCliCommand(
    {"replay", "ACTIONFILE IN -o OUT [--overwrite] [--allow-file-steps]",
     "play the commands of an action file (e.g. one written by run --record) on an image;\n"
     "               --overwrite allows OUT = IN (also for the commands' own saves); --allow-file-steps\n"
     "               lets the commands open and save files other than IN and OUT",
     &Replay});

}  // namespace
}  // namespace tessela::cli
