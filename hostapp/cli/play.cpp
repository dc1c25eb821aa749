// tessela play IN -o OUT --event NAME [--descriptor FILE.json | --args JSON] ... [HOST OPTIONS]
//
// Opens IN, plays the events in order, and saves the document as OUT (its format
// from OUT's extension). A failing event stops the run with its code and the
// host's message; then nothing is written.
#include <cstdio>
#include <filesystem>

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
  std::fprintf(stderr, "usage: tessela play IN -o OUT --event NAME [--descriptor FILE.json] [--event ...] [--overwrite] "
                       "[--allow-file-steps]\n");
  return 2;
}

int RunPlay(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  HostOptions options;
  std::string error;
  if (!TakeHostOptions(args, options, error)) return Usage(error);

  std::string input, output;
  std::vector<Step> steps;
  bool overwrite = false, showResults = false, dialogs = false, allowFileSteps = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)what;
      return &args[++i];
    };
    if (a == "-o" || a == "--output") {
      const std::string* v = next("file");
      if (!v) return Usage(a + " needs a file name");
      output = *v;
    } else if (a == "--event" || a == "-e") {
      const std::string* v = next("event");
      if (!v || v->empty()) return Usage(a + " needs an event name (a four-character code or a string ID)");
      steps.push_back(Step{*v, false, {}});
    } else if (a == "--descriptor" || a == "-d" || a == "--args") {
      const std::string* v = next("descriptor");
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
    } else if (a == "--overwrite") {
      overwrite = true;
    } else if (a == kAllowFileStepsOption) {
      allowFileSteps = true;
    } else if (a == "--results") {
      showResults = true;
    } else if (a == "--dialogs") {
      dialogs = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option \"" + a + "\"");
    } else if (input.empty()) {
      input = a;
    } else {
      return Usage("more than one input file (\"" + input + "\", \"" + a + "\")");
    }
  }
  if (input.empty()) return Usage("no input file");
  if (output.empty()) return Usage("no output file (-o OUT)");
  if (steps.empty()) return Usage("no event to play (--event NAME)");
  if (FormatFromExtension(output) == FileFormat::None)
    return Usage("cannot tell the format of \"" + output + "\"; name it .png, .tif, .jpg or .psd");

  std::unique_ptr<Host> host;
  try {
    RefuseReplacingInput(input, output, overwrite);
    host = MakeHost(options);
    LimitFileSteps(*host, input, output, overwrite, allowFileSteps);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela play: %s\n", e.what());
    return 2;
  }
  uint32_t opened = 0;
  try {
    opened = OpenDocumentFile(host->documents(), input).id();
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela play: %s\n", e.what());
    return 1;
  }

  for (size_t n = 0; n < steps.size(); ++n) {
    const Step& step = steps[n];
    const TypeID event = IDFromJson(step.event);
    Descriptor result;
    const SPErr code = host->Play(event, step.hasArgs ? &step.args : nullptr,
                                  dialogs ? kDialogDisplay : kDialogDontDisplay, result);
    if (code != kNoErr) {
      std::string message;
      result.GetString(code::keyMessage, message);
      std::fprintf(stderr, "tessela play: event %zu of %zu (%s) failed with code %d%s%s\n", n + 1, steps.size(),
                   step.event.c_str(), static_cast<int>(code), message.empty() ? "" : ": ", message.c_str());
      std::fprintf(stderr, "tessela play: nothing was written\n");
      return 1;
    }
    if (showResults && result.Count() > 0)
      std::printf("%s result: %s\n", step.event.c_str(), DescriptorToJson(result, 0).c_str());
  }

  // The document that was opened, unless the events closed it; then the active one.
  Document* doc = host->documents().FindById(opened);
  if (!doc) doc = host->documents().Active();
  if (!doc) {
    std::fprintf(stderr, "tessela play: the events closed every document; nothing was written\n");
    return 1;
  }
  try {
    WriteImageFile(output, doc->state(), doc->exif(), SaveOptions{});
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela play: %s\n", e.what());
    return 1;
  }
  return 0;
}

const bool registered = RegisterCliCommand(
    {"play", "IN -o OUT --event NAME [--descriptor FILE.json | --args JSON] [--event ...] [HOST OPTIONS]",
     "open IN, play the events in order (NAME: a four-character code or a string ID;\n"
     "               descriptors as JSON, see docs/descriptor-json.md) and save the document as OUT;\n"
     "               --results prints each event's result; --overwrite allows OUT = IN (also for the\n"
     "               events' own saves); --allow-file-steps lets the events open and save files\n"
     "               other than IN and OUT",
     &RunPlay});

}  // namespace
}  // namespace tessela::cli
