// Plug-ins of the host: shared libraries in the plug-in folder, each with one or more
// entries described by its property list. The host reads the property lists without
// running plug-in code, builds its event table and menu from them, and calls the
// entry point when an entry's event is played or its menu command chosen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessela/host_api.h"
#include "tessela/hostapp/action_value.h"

namespace tessela::hostapp {

class Host;

// One line of a property list: "key = value tokens". Tokens keep their kind.
struct PropertyToken {
  enum Kind { kCode, kText, kNumber, kWord } kind;
  std::string text;   // kText, kWord (and the source text of kNumber)
  TypeID code = 0;    // kCode
  int64_t number = 0; // kNumber
};

struct PropertyLine {
  std::string key;
  std::vector<PropertyToken> tokens;
  int lineNumber = 0;
};

// How a filter handles one filter case (flat, flat with selection, floating,
// editable transparency, ... in the order of the property list).
struct FilterCaseInfo {
  int inputHandling = 0;
  int outputHandling = 0;
  int flags1 = 0;
  int flags2 = 0;
};

// The scripting dictionary's entries, as the property list states them.
struct TerminologyItem {
  std::string what;   // "suite", "event", "param", "class", "property"
  std::vector<PropertyToken> tokens;
};

struct Terminology {
  int resourceID = 0;
  std::vector<TerminologyItem> items;
};

// One [plugin] section.
struct PluginEntryInfo {
  TypeID kind = 0;            // '8LIZ' automation, '8BFM' filter
  std::string name;           // menu text
  std::string category;
  uint32_t interfaceVersion = 0;
  std::string entryName = "PluginMain";
  int resourceID = 0;
  bool hasTerminology = false;
  int terminologyVersion = 0;
  TypeID terminologyClass = 0;
  TypeID terminologyEvent = 0;  // 'null' when the entry is reached by its scope only
  int terminologyResource = 0;
  std::string scope;            // the string ID that names the entry's event
  std::string enableExpression;
  std::vector<std::string> modes;  // filters: "grayscale", "rgb", ...
  std::vector<FilterCaseInfo> filterCases;
  std::vector<PropertyLine> otherLines;  // keys this host does not interpret
};

struct PropertyList {
  std::vector<PluginEntryInfo> entries;
  std::map<int, Terminology> terminologies;
};

// Parses property-list text; throws HostFailure naming the line at fault.
PropertyList ParsePropertyList(const std::string& text);

// Straight from a library file, without loading it (throws HostFailure naming the
// file): the names of the symbols it exports, and its property-list text.
std::vector<std::string> ExportedSymbols(const std::string& libraryPath);
std::string ReadPropertyListText(const std::string& libraryPath);

constexpr TypeID kAutomationKind = 0x384C495A;  // '8LIZ'
constexpr TypeID kFilterKind = 0x3842464D;      // '8BFM'

class PluginLibrary;  // an opened shared library

// One entry of a loaded library: what SPPluginRef points at.
struct LoadedPlugin {
  PluginEntryInfo info;
  std::string path;                       // the library file
  std::shared_ptr<PluginLibrary> library; // shared by the entries of one file
  void* entry = nullptr;                  // TsAutomationEntry or TsFilterEntry
  const Terminology* terminology = nullptr;  // the entry's dictionary, when it has one
  std::vector<TypeID> events;             // the event code and the scope's ID
  void* globals = nullptr;                // the plug-in's globals between calls
  TsFileSpec* fileSpec = nullptr;         // handed out by the plug-ins suite
  // Why the plug-in's code cannot run, once opening it failed or it refused the
  // host; empty while it may run.
  std::string unusable;

  bool codeLoaded() const { return entry != nullptr; }

  bool isAutomation() const { return info.kind == kAutomationKind; }
  bool isFilter() const { return info.kind == kFilterKind; }
  bool hidden() const;                    // kept out of the menu
  // The name the plug-in name service reports: the menu text without a final "...".
  std::string displayName() const;
  SPPluginRef ref() { return reinterpret_cast<SPPluginRef>(this); }
  TsAutomationEntry automationEntry() const { return reinterpret_cast<TsAutomationEntry>(entry); }
  TsFilterEntry filterEntry() const { return reinterpret_cast<TsFilterEntry>(entry); }
};

// A library that could not be loaded, or an entry the host refused.
struct PluginFailure {
  std::string path;
  std::string name;    // from the property list when it could be read, else the file name
  std::string reason;
};

// One command of the host's menu.
struct MenuCommand {
  std::string name;
  std::string category;
  bool enabled;
  LoadedPlugin* plugin;
};

class PluginManager {
 public:
  explicit PluginManager(Host& host);
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // How much of a library is loaded when it is found. Its property list is read
  // from the file without running any of its code either way; Deferred opens the
  // library only when one of its plug-ins is first played, so a command that plays
  // none pays nothing for the plug-ins (or for the toolkits they link).
  enum class Loading { Now, Deferred };

  // Loads every plug-in library (*.tsp) of a folder, in name order; failures are
  // recorded and reported through the host's log, and loading goes on.
  void LoadFolder(const std::string& folder, Loading loading = Loading::Now);
  // Loads one library; returns the number of entries it added.
  int LoadFile(const std::string& path, Loading loading = Loading::Now);
  // Opens the library of a plug-in found with Loading::Deferred and lets it accept
  // the host, as loading does; throws HostFailure naming the plug-in and the reason
  // when it cannot run (it is then recorded among the failures and its events are
  // freed).
  void RequireCode(LoadedPlugin& plugin);
  // The same for every plug-in found, keeping those that cannot run listed with
  // their reasons among the failures.
  void LoadAllCode();

  const std::vector<std::unique_ptr<LoadedPlugin>>& plugins() const { return plugins_; }
  const std::vector<PluginFailure>& failures() const { return failures_; }

  LoadedPlugin* FindByEvent(TypeID event) const;
  LoadedPlugin* FindByName(const std::string& name) const;  // menu text or display name
  LoadedPlugin* FromRef(SPPluginRef ref) const;              // nullptr when foreign
  TsFileSpec* FileSpec(LoadedPlugin& plugin);          // host-owned, lives with the host
  const TsFileSpec* FindFileSpec(const void* spec) const;  // nullptr when foreign

  // The menu: entries outside hidden categories, with their enable expressions
  // evaluated against the active document.
  std::vector<MenuCommand> Menu() const;
  bool IsEnabled(const LoadedPlugin& plugin) const;

  // Calls an automation entry with a caller and selector. For "PS Photoshop"/"Do It"
  // params carries the action parameters; other requests pass none.
  SPErr CallAutomation(LoadedPlugin& plugin, const char* caller, const char* selector,
                       PIActionParameters* params);

 private:
  void OpenLibraryOf(const std::string& path);
  void MarkUnusable(LoadedPlugin& plugin, const std::string& reason);

  Host& host_;
  std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
  std::vector<PluginFailure> failures_;
  std::map<TypeID, LoadedPlugin*> events_;
  std::vector<std::unique_ptr<TsFileSpec>> fileSpecs_;
  std::vector<std::shared_ptr<std::map<int, Terminology>>> terminologyKeep_;
};

// Evaluates an enable expression of a property list against a document described by
// its mode (the mode enumeration value, e.g. 'RGBC'), depth and channel count; false
// when there is no document. Throws HostFailure on a malformed expression.
struct EnableContext {
  bool hasDocument = false;
  TypeID mode = 0;
  int depth = 8;
  int channels = 0;
};
bool EvaluateEnableExpression(const std::string& expression, const EnableContext& context);

// Runs a filter plug-in's selectors on the active document (the filter host provides
// it; the runtime's default answers kNotImplemented).
SPErr RunFilterPlugin(Host& host, LoadedPlugin& plugin, const Descriptor* args,
                      int32_t dialogOption, Descriptor& result);

}  // namespace tessela::hostapp
