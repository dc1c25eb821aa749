/*
 * Keeps a plain text run log and writes host objects to it as indented text. OpenRunLog puts a
 * file target in front of the active log target and turns verbose mode on, and CloseRunLog undoes
 * both. The two must come in pairs, because a shared depth count decides which call acts. The Log
 * functions format printf-style text and hand it to wxWidgets, which passes it to the active
 * target. The dump functions call one another as they meet nested objects, lists and references,
 * and stay silent unless verbose mode is on.
 */
#include "engine/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "engine/term_name.h"
#include "engine/shared_names.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"

namespace varnex {

namespace {

// Writes each formatted message as one line and flushes it, so the file holds
// everything up to a crash. A message that ends in a line feed leaves an empty
// line after it.
class RunLogFile : public wxLog {
 public:
  // Takes over the open file, which the destructor closes. DoLogText writes to it without a null
  // test, so OpenRunLog creates this object only once fopen has succeeded.
  explicit RunLogFile(FILE* file) : file_(file) {}
  ~RunLogFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }

 protected:
  void DoLogText(const wxString& text) override {
    // Reverses the conversion in FromBytes, so that text logged through this file's functions
    // reaches the log as the bytes it started as. If the conversion yields no data, just the line
    // end is written and the message still takes up a line.
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    if (bytes.data() != nullptr) std::fputs(bytes.data(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  FILE* file_;
};

// The file and previous fields are set together and reset together. The depth field is independent
// of them: it also counts opens that found no log file, so each OpenRunLog needs its CloseRunLog
// whether or not a log was opened.
struct RunLogState {
  RunLogFile* file = nullptr;   // the active target while open (owned)
  wxLog* previous = nullptr;    // the target it replaced (not owned)
  int depth = 0;                // open calls; a nested call shares the outer one's log
};
RunLogState gRunLog;

// ISO 8859-1 gives each byte the character of the same number, so no byte value is rejected: byte
// 0xE9 becomes U+00E9 and DoLogText turns it back into 0xE9. The text is taken up to its first
// zero byte.
wxString FromBytes(const std::string& text) { return wxString(text.c_str(), wxConvISO8859_1); }

// Formats in two passes: the first only measures, the second writes. For "%s=%d" with "a" and 12,
// the first pass returns 4, the buffer gets 5 bytes to make room for the terminator, and the
// returned string holds the 4 characters "a=12".
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up the argument list it is given, so it gets a copy and args stays
  // usable for the second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative count is a formatting error and zero an empty result. Both give an empty string, so
  // callers can't tell them apart.
  if (n <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::string RunLogPath() {
  wxFileName path(wxStandardPaths::Get().GetDocumentsDir(), kRunLogName, kRunLogExtension);
  // The path is returned as bytes in the file name encoding, ready for fopen. OpenRunLog needs the
  // same converter to turn it back into a wxString for its existence test.
  return std::string(path.GetFullPath().mb_str(wxConvFile));
}

void OpenRunLog() {
  wxLog::SetTimestamp(kLogTimeStamp);
  // Only the step from 0 to 1 opens anything. With two nested runs the depth goes 1, 2, 1, 0, so
  // the first open and the last close do the work. If the outer open found no file, a nested one
  // doesn't look again.
  if (gRunLog.depth++ > 0) return;
  const std::string path = RunLogPath();
  // This test has to come before fopen, because mode "a" would create a missing file and so switch
  // the log on for a user who hadn't asked for it.
  if (!wxFileName::FileExists(wxString(path.c_str(), wxConvFile))) return;
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;  // the run goes on without a trace
  gRunLog.file = new RunLogFile(file);
  // SetActiveTarget returns the target it replaces without deleting it. That pointer is kept so
  // CloseRunLog can put the target back.
  gRunLog.previous = wxLog::SetActiveTarget(gRunLog.file);
  wxLog::SetVerbose(true);
}

void CloseRunLog() {
  // A close with no matching open is ignored, which keeps the depth from going below zero. The
  // decrement happens before the file test, so the count is also right for runs without a log.
  if (gRunLog.depth == 0 || --gRunLog.depth > 0) return;
  if (gRunLog.file == nullptr) return;
  // Targets stacked on the run log during the run have been removed by now; the
  // previous target comes back in any case, so nothing keeps writing to the file.
  wxLog::SetActiveTarget(gRunLog.previous);
  // Closes the file through the destructor. This has to follow the switch to the previous target,
  // or wxWidgets would be left with a pointer to a deleted one.
  delete gRunLog.file;
  gRunLog = {};
  wxLog::SetVerbose(false);
}

// Tests the target and not the depth, so the answer is false inside a run whose log file doesn't
// exist.
bool RunLogIsOpen() { return gRunLog.file != nullptr; }

// Returns before any formatting when verbose mode is off. The arguments are still evaluated by the
// caller, which is why the dump functions make the same test before they query the host.
void LogVerbose(const char* format, ...) {
  if (!wxLog::GetVerbose()) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  // The finished text goes in as an argument and not as the format, so a percent sign in a layer
  // name or path isn't read as a conversion. LogMessage and LogError do the same.
  wxLogVerbose("%s", FromBytes(text));
}

// Has no verbose test, and neither has LogError, so these messages reach the active target whether
// or not the run log is open.
void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  wxLogMessage("%s", FromBytes(text));
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  wxLogError("%s", FromBytes(text));
}

// ---------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------

namespace {

using tessela::frame::DescriptorOwner;
using tessela::frame::ListOwner;
using tessela::frame::ReferenceOwner;

constexpr size_t kPathCapacity = 2048;

// Callers pass the handle on to the owner here and don't use it afterwards. The result of the
// conversion isn't checked; the zeroed buffer makes the text empty if nothing was written.
std::string AliasText(Handle alias) {
  HandleOwner owner(alias);
  char path[kPathCapacity] = {};
  HandleToString(owner.get(), path, sizeof path);
  return path;
}

// Reads a text whole, whatever its length.
template <typename LengthFn, typename ReadFn>
bool ReadWholeText(LengthFn length, ReadFn read, std::string& out) {
  // The host reports the length without the terminator, so a text of 5 bytes gets a buffer of 6
  // and the read is told 6. The result ends at the first zero byte, and out is left as it was when
  // either call fails.
  uint32_t n = 0;
  if (length(&n) != 0) return false;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  if (read(text.data(), n + 1) != 0) return false;
  out.assign(text.c_str());
  return true;
}

}  // namespace

// The dumps only produce verbose lines: without the run log they ask the host nothing.
void DumpDescriptor(PIActionDescriptor d, const std::string& indent) {
  // Repeated at each level, since DumpList and DumpDescriptor call each other with whatever nested
  // object the host returned.
  if (d == nullptr || !wxLog::GetVerbose()) return;
  const PSActionDescriptorProcs& procs = tessela::frame::Descriptors();
  const std::string child = indent + "  ";
  uint32_t count = 0;
  // Failed queries return from this level only. Lines already written stay, and a calling dump
  // carries on with its next entry because it gets no result to test.
  if (procs.GetCount(d, &count) != 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    TypeID key = 0, type = 0;
    // The index serves only to find the key; the type and the value are then asked for by key.
    // DumpList differs here, as its entries have no key and are read by index.
    if (procs.GetKey(d, i, &key) != 0 || procs.GetType(d, key, &type) != 0) return;
    const std::string k = TermName(key, "key");
    const std::string t = TermName(type, "type");
    const char* I = indent.c_str();
    switch (type) {
      case typeGlobalObject:
      case typeObject: {
        DescriptorOwner object;
        TypeID cls = 0;
        SPErr err = type == typeObject ? procs.GetObject(d, key, &cls, object.out())
                                       : procs.GetGlobalObject(d, key, &cls, object.out());
        if (err != 0) return;
        // Written before the nested dump so that the parent's line stands above its children. The
        // owner object frees the nested descriptor at the end of the case, on an early return too.
        LogVerbose("%s%s(%s) %s", I, k.c_str(), t.c_str(), TermName(cls, "class").c_str());
        DumpDescriptor(object.get(), child);
        break;
      }
      case kTypePath:
      case typeAlias: {
        Handle alias = nullptr;
        if (procs.GetAlias(d, key, &alias) != 0) return;
        LogVerbose("%s%s(%s) = %s", I, k.c_str(), t.c_str(), AliasText(alias).c_str());
        break;
      }
      case typeChar: {
        std::string text;
        if (!ReadWholeText([&](uint32_t* n) { return procs.GetStringLength(d, key, n); },
                           [&](char* buf, uint32_t max) { return procs.GetString(d, key, buf, max); }, text))
          return;
        LogVerbose("%s%s(%s) = %s", I, k.c_str(), t.c_str(), text.c_str());
        break;
      }
      case typeUnitFloat: {
        TypeID unit = 0;
        double value = 0;
        if (procs.GetUnitFloat(d, key, &unit, &value) != 0) return;
        // The %g format keeps six significant digits, so 1234567 appears as 1.23457e+06. The log
        // isn't a source of exact values.
        LogVerbose("%s%s(%s) = %g %s", I, k.c_str(), t.c_str(), value, TermName(unit, "unit").c_str());
        break;
      }
      case typeValueList: {
        ListOwner list;
        if (procs.GetList(d, key, list.out()) != 0) return;
        LogVerbose("%s%s(%s)", I, k.c_str(), t.c_str());
        DumpList(list.get(), child);
        break;
      }
      case typeBoolean: {
        int32_t value = 0;
        if (procs.GetBoolean(d, key, &value) != 0) return;
        LogVerbose("%s%s(%s) = %s", I, k.c_str(), t.c_str(), value ? "true" : "false");
        break;
      }
      case typeFloat: {
        double value = 0;
        if (procs.GetFloat(d, key, &value) != 0) return;
        LogVerbose("%s%s(%s) = %g", I, k.c_str(), t.c_str(), value);
        break;
      }
      case typeEnumerated: {
        TypeID enumType = 0, value = 0;
        if (procs.GetEnumerated(d, key, &enumType, &value) != 0) return;
        LogVerbose("%s%s(%s) = %s %s", I, k.c_str(), t.c_str(), TermName(value, "enum").c_str(),
                   TermName(enumType, "type").c_str());
        break;
      }
      case typeInteger: {
        int32_t value = 0;
        if (procs.GetInteger(d, key, &value) != 0) return;
        LogVerbose("%s%s(%s) = %d", I, k.c_str(), t.c_str(), static_cast<int>(value));
        break;
      }
      case typeObjectReference: {
        ReferenceOwner ref;
        if (procs.GetReference(d, key, ref.out()) != 0) return;
        LogVerbose("%s%s(%s)", I, k.c_str(), t.c_str());
        DumpReference(ref.get(), child);
        break;
      }
      // A type with no case above gets a marker line with its type name between asterisks. Its
      // value isn't read and the loop goes on to the next key.
      default:
        LogVerbose("%s%sdesc(**%s**)", I, k.c_str(), t.c_str());
        break;
    }
  }
}

// Follows the same pattern as DumpDescriptor and has to be kept in step with it: a type added to
// one switch needs its case in the other, or it shows up as a marker line there.
void DumpList(PIActionList l, const std::string& indent) {
  if (l == nullptr || !wxLog::GetVerbose()) return;
  const PSActionListProcs& procs = tessela::frame::Lists();
  const std::string child = indent + "  ";
  uint32_t count = 0;
  if (procs.GetCount(l, &count) != 0) return;
  const char* I = indent.c_str();
  for (uint32_t i = 0; i < count; ++i) {
    TypeID type = 0;
    if (procs.GetType(l, i, &type) != 0) return;
    const std::string t = TermName(type, "type");
    switch (type) {
      case typeGlobalObject:
      case typeObject: {
        DescriptorOwner object;
        TypeID cls = 0;
        SPErr err = type == typeObject ? procs.GetObject(l, i, &cls, object.out())
                                       : procs.GetGlobalObject(l, i, &cls, object.out());
        if (err != 0) return;
        LogVerbose("%s(%s) %s", I, t.c_str(), TermName(cls, "class").c_str());
        DumpDescriptor(object.get(), child);
        break;
      }
      case kTypePath:
      case typeAlias: {
        Handle alias = nullptr;
        if (procs.GetAlias(l, i, &alias) != 0) return;
        LogVerbose("%s(%s) = %s", I, t.c_str(), AliasText(alias).c_str());
        break;
      }
      case typeChar: {
        std::string text;
        if (!ReadWholeText([&](uint32_t* n) { return procs.GetStringLength(l, i, n); },
                           [&](char* buf, uint32_t max) { return procs.GetString(l, i, buf, max); }, text))
          return;
        LogVerbose("%s(%s) = %s", I, t.c_str(), text.c_str());
        break;
      }
      case typeUnitFloat: {
        TypeID unit = 0;
        double value = 0;
        if (procs.GetUnitFloat(l, i, &unit, &value) != 0) return;
        LogVerbose("%s(%s) = %g %s", I, t.c_str(), value, TermName(unit, "unit").c_str());
        break;
      }
      case typeValueList: {
        ListOwner list;
        if (procs.GetList(l, i, list.out()) != 0) return;
        LogVerbose("%s(%s)", I, t.c_str());
        DumpList(list.get(), child);
        break;
      }
      case typeBoolean: {
        int32_t value = 0;
        if (procs.GetBoolean(l, i, &value) != 0) return;
        LogVerbose("%s(%s) = %s", I, t.c_str(), value ? "true" : "false");
        break;
      }
      case typeFloat: {
        double value = 0;
        if (procs.GetFloat(l, i, &value) != 0) return;
        LogVerbose("%s(%s) = %g", I, t.c_str(), value);
        break;
      }
      case typeEnumerated: {
        TypeID enumType = 0, value = 0;
        if (procs.GetEnumerated(l, i, &enumType, &value) != 0) return;
        LogVerbose("%s(%s) = %s %s", I, t.c_str(), TermName(value, "enum").c_str(), TermName(enumType, "type").c_str());
        break;
      }
      case typeInteger: {
        int32_t value = 0;
        if (procs.GetInteger(l, i, &value) != 0) return;
        LogVerbose("%s(%s) = %d", I, t.c_str(), static_cast<int>(value));
        break;
      }
      case typeObjectReference: {
        ReferenceOwner ref;
        if (procs.GetReference(l, i, ref.out()) != 0) return;
        LogVerbose("%s(%s)", I, t.c_str());
        DumpReference(ref.get(), child);
        break;
      }
      // The word list in this marker, against desc and ref in the other two dumps, shows which
      // function met the type it has no case for.
      default:
        LogVerbose("%slist(**%s**)", I, t.c_str());
        break;
    }
  }
}

void DumpReference(PIActionReference reference, const std::string& indent) {
  if (reference == nullptr || !wxLog::GetVerbose()) return;
  const PSActionReferenceProcs& procs = tessela::frame::References();
  const char* I = indent.c_str();
  ReferenceOwner container;  // every element after the first is ours to free
  // Walks from the innermost element outwards through its containers in a loop, not by recursion,
  // so the lines of one reference share the same indent. The passed reference stays the caller's;
  // current only borrows, first from the caller and then from container.
  PIActionReference current = reference;
  while (current != nullptr) {
    TypeID cls = 0, form = 0;
    if (procs.GetDesiredClass(current, &cls) != 0 || procs.GetForm(current, &form) != 0) return;
    const std::string c = TermName(cls, "class");
    const std::string f = TermName(form, "form");
    switch (form) {
      case formClass:
        // This form carries no value beyond the class itself, so the class name fills the value's
        // place.
        LogVerbose("%s%s(%s) = %s", I, c.c_str(), f.c_str(), c.c_str());
        break;
      case formEnumerated: {
        TypeID type = 0, value = 0;
        if (procs.GetEnumerated(current, &type, &value) != 0) return;
        LogVerbose("%s%s(%s) = %s %s", I, c.c_str(), f.c_str(), TermName(value, "enum").c_str(),
                   TermName(type, "type").c_str());
        break;
      }
      case formIdentifier: {
        uint32_t id = 0;
        if (procs.GetIdentifier(current, &id) != 0) return;
        LogVerbose("%s%s(%s) = %d", I, c.c_str(), f.c_str(), static_cast<int>(id));
        break;
      }
      case formIndex: {
        uint32_t index = 0;
        if (procs.GetIndex(current, &index) != 0) return;
        LogVerbose("%s%s(%s) = %d", I, c.c_str(), f.c_str(), static_cast<int>(index));
        break;
      }
      case formName: {
        std::string name;
        if (!ReadWholeText([&](uint32_t* n) { return procs.GetNameLength(current, n); },
                           [&](char* buf, uint32_t max) { return procs.GetName(current, buf, max); }, name))
          return;
        LogVerbose("%s%s(%s) = %s", I, c.c_str(), f.c_str(), name.c_str());
        break;
      }
      case formProperty: {
        TypeID property = 0;
        if (procs.GetProperty(current, &property) != 0) return;
        LogVerbose("%s%s(%s) = %s", I, c.c_str(), f.c_str(), TermName(property, "key").c_str());
        break;
      }
      case formOffset: {
        int32_t offset = 0;
        if (procs.GetOffset(current, &offset) != 0) return;
        LogVerbose("%s%s(%s) = %d", I, c.c_str(), f.c_str(), static_cast<int>(offset));
        break;
      }
      default:
        LogVerbose("%sref(**%s**) %s", I, f.c_str(), c.c_str());
        break;
    }
    // The next container is fetched into its own owner while current is still valid. Moving it
    // into container then releases the element just printed, so current must be set again right
    // after. A failed query or an empty container ends the walk.
    ReferenceOwner next;
    if (procs.GetContainer(current, next.out()) != 0 || !next) return;
    container = std::move(next);
    current = container.get();
  }
}

}  // namespace varnex
