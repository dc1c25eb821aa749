// The file policy for steps that come from outside (scripts and action files): they
// may touch only the files the user named on the command line.
#include <algorithm>

#include "internals.h"
#include "tessela/hostapp/file_access.h"

namespace tessela::hostapp {

void Host::SetFileStepPolicy(FileStepPolicy policy) { internals_->fileSteps = std::move(policy); }

void Host::CheckFileStep(const std::string& command, FileUse use, const std::string& path) const {
  const Internals& in = *internals_;
  // Depth 1 is the top-level play; deeper ones were made by a plug-in during its call.
  if (!in.fileSteps.restricted || in.playDepth != 1 || in.topLevelOrigin != PlayOrigin::Outside) return;
  const auto named = [&](const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return SameFile(p, path); });
  };
  if (named(in.fileSteps.writable)) return;
  std::string message;
  if (named(in.fileSteps.readable)) {
    if (use == FileUse::Read) return;
    message = command + " \"" + path + "\": a step may not replace the input";
    if (!in.fileSteps.overwriteHint.empty()) message += "; " + in.fileSteps.overwriteHint;
  } else if (in.fileSteps.otherFiles) {
    return;
  } else {
    // The same words whether the file exists or not: a step learns nothing about it.
    message = command + " \"" + path + "\": a step may not " + (use == FileUse::Read ? "open" : "write") +
              " this file (only the input and the output named on the command line)";
    if (!in.fileSteps.hint.empty()) message += "; " + in.fileSteps.hint;
  }
  throw HostFailure(kParamErr, message);
}

}  // namespace tessela::hostapp
