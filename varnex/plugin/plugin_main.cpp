// Varnex's entry point: one "PS Photoshop"/"Do It" call from the host, with the
// windowing library, the run log, the guards around the run, and the clean-up
// that happens on every path.
#include <cstdio>
#include <exception>
#include <string>

#include <wx/filename.h>

#include "engine/run_log.h"
#include "engine/shared_names.h"
#include "plugin/run_varnex.h"
#include "plugin/wx_session.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace varnex {
namespace {

constexpr int32_t kTextCapacity = 1024;

void LogImage(const char* label) {
  char mode[64] = {};
  DocumentModeName(mode, sizeof mode);
  LogVerbose("%s Image: %g x %g (%g ppi) %d-bit %s", label, DocumentWidth(), DocumentHeight(),
             DocumentResolution(), DocumentDepth(), mode);
}

void LogEntry(const char* caller, const char* selector) {
  LogVerbose("CV Varnex entry: %s/%s", caller, selector);
  char build[kTextCapacity] = {};
  int32_t capacity = kTextCapacity;
  GetInfo(code::classApplication, tessela::frame::StringID("buildNumber"), build, &capacity);
  int32_t pointerSize = 0;
  GetInfo(code::classApplication, code::keySize, &pointerSize);
  LogVerbose("Photoshop %s x%d", build, pointerSize);
  LogImage("Initial");
}

// Saves a copy of the document to a temporary file to show that the run left it
// in a savable state. Returns whether the save worked.
bool SaveTest() {
  const wxString tempPath = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/CVVarnex.psd");
  if (tempPath.empty()) {
    LogVerbose("    Save test: no temporary file");
    return false;
  }
  const std::string path(tempPath.mb_str(wxConvFile));
  SPErr err = 0;
  tessela::frame::DescriptorOwner result;
  {
    HandleOwner alias(StringToHandle(path.c_str()));
    tessela::frame::DescriptorOwner format = tessela::frame::MakeDescriptor();
    tessela::frame::DescriptorOwner args = tessela::frame::MakeDescriptor();
    const PSActionDescriptorProcs& d = tessela::frame::Descriptors();
    if (alias.get() == nullptr) err = kMemFullErr;
    if (err == 0) err = d.PutObject(args.get(), code::keyAs, code::classPhotoshop35Format, format.get());
    if (err == 0) err = d.PutAlias(args.get(), code::keyIn, alias.get());
    if (err == 0) err = d.PutBoolean(args.get(), code::keyCopy, 1);
    if (err == 0) err = tessela::frame::ActionControl().Play(result.out(), code::eventSave, args.get(), kDialogSilent);
  }
  if (err == 0) {
    LogVerbose("    Save test: success");
    std::remove(path.c_str());
    return true;
  }
  LogVerbose("    Save test: %d", static_cast<int>(err));
  char message[kTextCapacity] = {};
  if (GetMessage(result.get(), message, sizeof message) == 0 && message[0] != '\0') LogVerbose("%s", message);
  return false;
}

// The end-of-run report; returns whether the save test worked.
bool LogReport() {
  LogImage("Final");
  char text[kTextCapacity] = {};
  int32_t capacity = kTextCapacity;
  if (GetInfo(code::classDocument, code::keyTitle, text, &capacity) == 0) LogVerbose("    File name: %s", text);
  capacity = kTextCapacity;
  text[0] = '\0';
  if (GetInfo(code::classDocument, code::keyFormat, text, &capacity) == 0) LogVerbose("    Format: %s", text);
  int32_t count = 0;
  if (GetInfo(code::classDocument, code::keyNumberOfLayers, &count) == 0) LogVerbose("    Layers: %d", count);
  count = 0;
  if (GetInfo(code::classDocument, code::keyNumberOfChannels, &count) == 0) LogVerbose("    Channels: %d", count);
  bool dirty = false;
  if (GetInfo(code::classDocument, code::keyIsDirty, &dirty) == 0) LogVerbose("    Dirty: %d", dirty ? 1 : 0);
  return SaveTest();
}

void DumpIndexed(const char* what, uint32_t index, TypeID cls) {
  LogVerbose("%s %d Info", what, static_cast<int>(index));
  tessela::frame::DescriptorOwner info;
  if (GetInfoByIndexIndex(index, 1, cls, code::classDocument, 0, info.out()) == 0 && info)
    DumpDescriptor(info.get(), "  ");
}

void LogDocumentDump() {
  LogVerbose("Document Info");
  tessela::frame::DescriptorOwner info;
  if (GetInfoByIndex(1, code::classDocument, 0, info.out()) == 0 && info) DumpDescriptor(info.get(), "  ");
  int32_t layers = 0;
  GetInfoByIndex(1, code::classDocument, code::keyNumberOfLayers, &layers);
  for (int32_t i = 1; i <= layers; ++i) DumpIndexed("Layer", static_cast<uint32_t>(i), code::classLayer);
  int32_t channels = 0;
  GetInfoByIndex(1, code::classDocument, code::keyNumberOfChannels, &channels);
  for (int32_t i = 1; i <= channels; ++i) DumpIndexed("Channel", static_cast<uint32_t>(i), code::classChannel);
}

// The code a failure reports, from inside a catch block (the frame's answer); a
// failure is never reported as success. What it says goes to the log.
SPErr CodeOfCaughtException() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogVerbose("    %s", e.what());
  } catch (...) {
  }
  return tessela::frame::CodeOfCurrentException();
}

// Runs one step of the call's epilogue (the report, the dump), which logs only:
// whatever it throws is logged and ends that step, not the call.
template <typename Step>
void LogQuietly(const char* what, Step step) {
  try {
    step();
  } catch (...) {
    LogVerbose("    %s stopped", what);
    CodeOfCaughtException();
  }
}

// The run log is open for the whole call and closed on every path, which also
// lowers the log depth and switches verbose mode off again.
class RunLogScope {
 public:
  RunLogScope() { OpenRunLog(); }
  ~RunLogScope() { CloseRunLog(); }
  RunLogScope(const RunLogScope&) = delete;
  RunLogScope& operator=(const RunLogScope&) = delete;
};

// The edge-width cache belongs to this run only: erased however the run ends.
class ProcessorCacheScope {
 public:
  ProcessorCacheScope() = default;
  ~ProcessorCacheScope() {
    try {
      tessela::frame::Registry().Erase(kProcessorCacheKey);
    } catch (...) {
      // Without the registry suite there is no cache to erase either.
    }
  }
  ProcessorCacheScope(const ProcessorCacheScope&) = delete;
  ProcessorCacheScope& operator=(const ProcessorCacheScope&) = delete;
};

// New documents open as windows, not tabs, during the run; the preference comes
// back whatever way the run ends.
class TabsOffScope {
 public:
  TabsOffScope() {
    if (NewDocsAsTabs()) {
      SetNewDocsAsTabs(false);
      switchedOff_ = true;
    }
  }
  ~TabsOffScope() {
    if (!switchedOff_) return;
    try {
      SetNewDocsAsTabs(true);
    } catch (...) {
    }
  }
  TabsOffScope(const TabsOffScope&) = delete;
  TabsOffScope& operator=(const TabsOffScope&) = delete;

 private:
  bool switchedOff_ = false;
};

// The run proper, behind the entry log and the depth guard.
SPErr GuardedRun(const char* caller, const char* selector, PIActionParameters& parameters,
                 const WxSession& session) {
  if (RunLogIsOpen()) LogEntry(caller, selector);
  if (DocumentDepth() == 16 && HostMajorVersion() < 8) return kDepthNotSupported;
  const TabsOffScope tabs;
  try {
    return RunVarnex(parameters, session);
  } catch (...) {
    LogError("***Caught exception***");
    return CodeOfCaughtException();
  }
}

// The part of the call that runs with the windowing library up. Every clean-up
// is a scope: the run log closes last, after the cache is erased and the report
// written, on every path.
SPErr DoIt(const char* caller, const char* selector, PIActionParameters& parameters) {
  WxSession session(parameters.playInfo == kDialogDisplay);
  const RunLogScope runLog;
  SPErr result = 0;
  {
    const ProcessorCacheScope cache;
    try {
      result = GuardedRun(caller, selector, parameters, session);
    } catch (...) {
      // A query of the entry lines or of the guard could not reach the host.
      result = CodeOfCaughtException();
    }
  }

  bool saveFailed = false;
  if (RunLogIsOpen() && result == 0) LogQuietly("Report", [&] { saveFailed = !LogReport(); });

  if (RunLogIsOpen()) {
    LogVerbose("Return value: %d", static_cast<int>(result));
    LogVerbose("CV Varnex exit:  %s/%s\n", caller, selector);
    if (saveFailed) LogQuietly("Document dump", LogDocumentDump);
  }
  return result;
}

}  // namespace
}  // namespace varnex

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  // The entry scope releases every suite the call acquired, on every path, after
  // everything else.
  return tessela::frame::AutomationEntry(message, [&]() -> SPErr {
    auto* m = static_cast<PSActionsPlugInMessage*>(message);
    if (m->d.basic == nullptr) return kErrParm;
    if (!tessela::frame::IsEqual(caller, "PS Photoshop") || !tessela::frame::IsEqual(selector, "Do It")) return 0;
    if (m->actionParameters == nullptr) return kErrParm;
    return varnex::DoIt(caller, selector, *m->actionParameters);
  });
}
