// tessela replay: plays the commands of an action file on an image, as the host
// replays a recorded action, and saves the result.
#include <cstdio>

#include "action_file.h"
#include "batch.h"
#include "cli.h"
#include "run.h"
#include "tessela/hostapp/document_set.h"

namespace tessela::cli {
namespace {

using hostapp::HostFailure;

// Plays the action's commands on one file and saves the result.
void ReplayOneFile(hostapp::Host& host, const ActionFileContent& content, const BatchOptions& files,
                   bool allowFileSteps, const FileJob& job) {
  LimitFileSteps(host, job.input, job.output, files.overwrite, allowFileSteps);
  hostapp::Document& document = OpenInput(host, job.input);
  const uint32_t documentID = document.id();
  for (const ActionEffect& effect : content.effects) {
    int step = 0;
    for (const ActionCommand& command : effect.commands) {
      ++step;
      if (!command.enabled) continue;
      hostapp::Descriptor result;
      const SPErr code = host.Play(command.event, command.hasDescriptor ? &command.descriptor : nullptr,
                                   command.withDialog ? kDialogDisplay : kDialogDontDisplay, result);
      if (code != 0) {
        const std::string message = ResultMessage(result);
        throw HostFailure(code, effect.name + ", step " + std::to_string(step) + " of " +
                                    std::to_string(effect.commands.size()) + " (" + command.title + ") failed with " +
                                    CodeText(code) + (message.empty() ? "" : ": ") + message + "; " + job.output +
                                    " was not written");
      }
    }
  }
  hostapp::Document* done = host.documents().FindById(documentID);
  if (done == nullptr) done = host.documents().Active();
  if (done == nullptr) throw HostFailure(kParamErr, "the action closed the image");
  SaveOutput(*done, job.output);
}

int Replay(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions hostOptions;
  BatchOptions files;
  std::string actionFile;
  bool allowFileSteps = false;
  try {
    TakeBatchOptions(args, {"--config", "--setting", "--host-version", "--host-name", "--plugins"}, files);
    std::string error;
    if (!TakeHostOptions(args, hostOptions, error)) throw HostFailure(kParamErr, error);
    for (const std::string& a : args) {
      if (a == kAllowFileStepsOption) allowFileSteps = true;
      else if (!a.empty() && a[0] == '-') throw HostFailure(kParamErr, "unknown option " + a);
      else if (actionFile.empty()) actionFile = a;
      else files.inputs.push_back(a);
    }
    if (actionFile.empty() || files.inputs.empty()) throw HostFailure(kParamErr, "give an action file and an input image");
    if (files.output.empty()) throw HostFailure(kParamErr, "no output image (-o OUT)");
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela replay: %s\n", e.what());
    return 2;
  }
  ActionFileContent content;
  try {
    content = DecodeActionFile(ReadFileBytes(actionFile));
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela replay: %s\n", e.what());
    return 1;
  }
  return RunBatch("replay", files, hostOptions, [&](hostapp::Host& host, const FileJob& job) {
    ReplayOneFile(host, content, files, allowFileSteps, job);
  });
}

const bool registered = RegisterCliCommand(
    {"replay", "ACTIONFILE IN... -o OUT [FILE OPTIONS] [--allow-file-steps]",
     "play the commands of an action file (e.g. one written by run --record) on an image;\n"
     "               --overwrite allows OUT = IN (also for the commands' own saves); --allow-file-steps\n"
     "               lets the commands open and save files other than IN and OUT",
     &Replay});

}  // namespace
}  // namespace tessela::cli
