// tessela play IN... -o OUT --event NAME [--descriptor FILE.json | --args JSON] ... [HOST OPTIONS]
//
// Opens each input, plays the events in order, and saves the document as its output
// (the format from the output's extension). A failing event stops the run with its code and the
// host's message; then nothing is written.
#include <cstdio>
#include <filesystem>

#include "batch.h"
#include "cli.h"
#include "common.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::cli {
namespace {

using namespace hostapp;

struct Step {
  std::string event;
  bool hasArgs = false;
  Descriptor args;
};

int Usage(const std::string& error) {
  std::fprintf(stderr, "tessela play: %s\n", error.c_str());
  std::fprintf(stderr, "usage: tessela play IN... -o OUT --event NAME [--descriptor FILE.json] [--event ...] "
                       "[FILE OPTIONS] [--allow-file-steps]\n");
  return 2;
}

// Plays the steps on one file and saves the document they leave.
void PlayOneFile(Host& host, const std::vector<Step>& steps, const BatchOptions& files, bool showResults,
                 bool dialogs, bool allowFileSteps, const FileJob& job) {
  LimitFileSteps(host, job.input, job.output, files.overwrite, allowFileSteps);
  const uint32_t opened = OpenDocumentFile(host.documents(), job.input).id();
  for (size_t n = 0; n < steps.size(); ++n) {
    const Step& step = steps[n];
    const TypeID event = IDFromJson(step.event);
    Descriptor result;
    const SPErr code = host.Play(event, step.hasArgs ? &step.args : nullptr,
                                 dialogs ? kDialogDisplay : kDialogDontDisplay, result);
    if (code != kNoErr) {
      std::string message;
      result.GetString(code::keyMessage, message);
      throw HostFailure(code, "event " + std::to_string(n + 1) + " of " + std::to_string(steps.size()) + " (" +
                                  step.event + ") failed with code " + std::to_string(code) +
                                  (message.empty() ? "" : ": ") + message + "; nothing was written");
    }
    if (showResults && result.Count() > 0)
      std::printf("%s result: %s\n", step.event.c_str(), DescriptorToJson(result, 0).c_str());
  }
  // The document that was opened, unless the events closed it; then the active one.
  Document* doc = host.documents().FindById(opened);
  if (!doc) doc = host.documents().Active();
  if (!doc) throw HostFailure(kParamErr, "the events closed every document; nothing was written");
  WriteImageFile(job.output, doc->state(), doc->exif(), SaveOptions{});
}

int RunPlay(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions options;
  BatchOptions files;
  std::string error;
  try {
    TakeBatchOptions(args, {"--event", "-e", "--descriptor", "-d", "--args", "--config", "--setting",
                            "--host-version", "--host-name", "--plugins"},
                     files);
  } catch (const HostFailure& e) {
    return Usage(e.what());
  }
  if (!TakeHostOptions(args, options, error)) return Usage(error);

  std::vector<Step> steps;
  bool showResults = false, dialogs = false, allowFileSteps = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&]() -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      return &args[++i];
    };
    if (a == "--event" || a == "-e") {
      const std::string* v = next();
      if (!v || v->empty()) return Usage(a + " needs an event name (a four-character code or a string ID)");
      steps.push_back(Step{*v, false, {}});
    } else if (a == "--descriptor" || a == "-d" || a == "--args") {
      const std::string* v = next();
      if (!v) return Usage(a + " needs " + (a == "--args" ? "JSON text" : "a JSON file"));
      if (steps.empty()) return Usage(a + " must follow the --event it belongs to");
      if (steps.back().hasArgs) return Usage("the event \"" + steps.back().event + "\" has a descriptor already");
      try {
        const bool inFile = a != "--args";
        const std::string text = inFile ? ReadRegularText(*v, kMaxScriptFileBytes, "Read the descriptor") : *v;
        steps.back().args = DescriptorFromJson(text, inFile ? *v : "--args");
      } catch (const HostFailure& e) {
        std::fprintf(stderr, "tessela play: %s\n", e.what());
        return 2;
      }
      steps.back().hasArgs = true;
    } else if (a == kAllowFileStepsOption) {
      allowFileSteps = true;
    } else if (a == "--results") {
      showResults = true;
    } else if (a == "--dialogs") {
      dialogs = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option \"" + a + "\"");
    } else {
      files.inputs.push_back(a);
    }
  }
  if (files.inputs.empty()) return Usage("no input file");
  if (files.output.empty()) return Usage("no output file (-o OUT)");
  if (steps.empty()) return Usage("no event to play (--event NAME)");
  return RunBatch("play", files, options, [&](Host& host, const FileJob& job) {
    PlayOneFile(host, steps, files, showResults, dialogs, allowFileSteps, job);
  });
}

const bool registered = RegisterCliCommand(
    {"play", "IN... -o OUT --event NAME [--descriptor FILE.json | --args JSON] [--event ...] [FILE OPTIONS] [HOST OPTIONS]",
     "open IN, play the events in order (NAME: a four-character code or a string ID;\n"
     "               descriptors as JSON, see docs/descriptor-json.md) and save the document as OUT;\n"
     "               --results prints each event's result; --overwrite allows OUT = IN (also for the\n"
     "               events' own saves); --allow-file-steps lets the events open and save files\n"
     "               other than IN and OUT",
     &RunPlay});

}  // namespace
}  // namespace tessela::cli
