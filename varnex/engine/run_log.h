// The run log, the log targets that route messages between it and the user, and
// the text dump of host descriptors written to it.
//
// The run log is a plain text file the user switches on by creating it
// ("CVVarnex-Log.txt" in the documents folder). While it is open, verbose
// (info-level) messages are produced and every message is appended to it with a
// time stamp; without it, info-level messages are not produced at all.
#pragma once

#include <string>

#include <wx/log.h>

#include "tessela/host_api.h"

namespace varnex {

inline constexpr const char* kRunLogName = "CVVarnex-Log";
inline constexpr const char* kRunLogExtension = "txt";
inline constexpr const char* kLogTimeStamp = "%Y/%m/%d %H:%M:%S";

// The run log's path: the user's documents folder, the name, the extension.
std::string RunLogPath();

// Sets the time-stamp format, then opens the run log when its file (not a folder)
// exists: appends to it, makes it the active target and switches verbose mode on.
void OpenRunLog();
// Restores the target the run log replaced, closes the file, verbose mode off.
// A call nested inside another one (Varnex entered again during its own run)
// shares the outer call's log: only the outermost open and close take effect.
void CloseRunLog();
bool RunLogIsOpen();

// Messages in the system's 8-bit texts, printf-style. Verbose messages are
// produced only while the run log is open.
void LogVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A chain target: becomes the active target, sends every message to the target it
// owns and, while passing is on, also to the previous one; restores the previous
// target when destroyed. (The GUI collector cvLogGui lives with the dialogs.)
class cvLogChain : public wxLogChain {
 public:
  explicit cvLogChain(wxLog* target) : wxLogChain(target) {}
};

// Text dumps of host objects, written as verbose lines; a child level is indented
// by two more blanks. A query that fails ends its level.
void DumpDescriptor(PIActionDescriptor descriptor, const std::string& indent);
void DumpList(PIActionList list, const std::string& indent);
void DumpReference(PIActionReference reference, const std::string& indent);

}  // namespace varnex
