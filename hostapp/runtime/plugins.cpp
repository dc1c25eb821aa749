/*
 * Finds plug-in libraries, registers their entries from property lists, opens their code when
 * needed and calls their automation entry points. LoadFile builds a LoadedPlugin for each usable
 * entry and maps its events to it. OpenLibraryOf loads one library for all waiting entries of a
 * file, either at once or when RequireCode meets the first play. An entry that cannot run is
 * marked with a reason and loses its events. Lookups return pointers to objects that the manager
 * goes on owning.
 */
#include "tessela/hostapp/plugins.h"
#include "tessela/codes.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "internals.h"

namespace tessela::hostapp {

// Owns one dlopen handle. Entries of the same file share it through a shared_ptr, so the library
// stays open until the last of them lets go. Copying is off because two owners would close the
// handle twice.
class PluginLibrary {
 public:
  explicit PluginLibrary(void* handle) : handle_(handle) {}
  ~PluginLibrary() {
    if (handle_) dlclose(handle_);
  }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  void* Symbol(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

namespace {

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}
}  // namespace

bool LoadedPlugin::hidden() const {
  const std::string& c = info.category;
  // The category must end in the marker, so "**Hidden**", ten characters long, is compared from
  // position 2. The length test comes first because size() - 8 would wrap around for a shorter
  // text.
  return c.size() >= 8 && c.compare(c.size() - 8, 8, "Hidden**") == 0;
}

// Cuts three trailing dots, so "Blur..." becomes "Blur". A single ellipsis character is left in
// place.
std::string LoadedPlugin::displayName() const {
  std::string name = info.name;
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, "...") == 0) name.resize(name.size() - 3);
  return name;
}

PluginManager::PluginManager(Host& host) : host_(host) {}
PluginManager::~PluginManager() = default;

void PluginManager::LoadFolder(const std::string& folder, Loading loading) {
  std::error_code ec;
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".tsp") files.push_back(it->path().string());
  }
  // An error partway through the listing also ends here, so the files already found are not
  // loaded.
  if (ec) {
    failures_.push_back({folder, "", "the plug-in folder cannot be read: " + ec.message()});
    if (host_.log) host_.log("plug-in folder " + folder + " cannot be read: " + ec.message());
    return;
  }
  // Directory order is unspecified and the first plug-in to claim an event keeps it, so sorting
  // makes the winner the same for the same set of files.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) LoadFile(f, loading);
}

// Returns how many entries this call registered; 0 also stands for a failed file or a path that is
// already present. Reading the property list does not open the library.
int PluginManager::LoadFile(const std::string& path, Loading loading) {
  auto fail = [&](const std::string& name, const std::string& reason) {
    failures_.push_back({path, name, reason});
    if (host_.log) host_.log("plug-in " + name + " (" + path + ") not loaded: " + reason);
    return 0;
  };
  for (const auto& p : plugins_)
    if (p->path == path) return 0;  // loaded already

  PropertyList list;
  try {
    list = ParsePropertyList(ReadPropertyListText(path));
  } catch (const HostFailure& e) {
    return fail(FileName(path), std::string("property list: ") + e.what());
  }
  if (list.entries.empty()) return fail(FileName(path), "the property list names no plug-in");

  // Entries keep plain pointers into this map, so each registered one adds a reference to
  // terminologyKeep_, which keeps the map alive.
  auto terminologies = std::make_shared<std::map<int, Terminology>>(std::move(list.terminologies));

  // Every entry is registered from the property list alone; loading now then opens
  // the library exactly as a deferred plug-in's first play does.
  const size_t before = plugins_.size();
  for (PluginEntryInfo& info : list.entries) {
    if (info.kind != kAutomationKind && info.kind != kFilterKind) {
      fail(info.name, "unknown plug-in kind '" + FourCCText(info.kind) + "'");
      continue;
    }
    auto plugin = std::make_unique<LoadedPlugin>();
    // The list's info is moved from here on, so the code below reads plugin->info.
    plugin->info = std::move(info);
    plugin->path = path;
    if (plugin->info.hasTerminology) {
      auto t = terminologies->find(plugin->info.terminologyResource);
      if (t != terminologies->end()) plugin->terminology = &t->second;
      const TypeID code = plugin->info.terminologyEvent;
      const std::string& scope = plugin->info.scope;
      if (code != 0 && code != code::keyNull) {
        plugin->events.push_back(code);
        // The scope is the string ID of the event code, as recorded actions name it.
        if (!scope.empty() && !RegisterStringID(scope, code))
          failures_.push_back({path, plugin->info.name,
                               "scope \"" + scope + "\" already names " + IDText(StringIDToTypeID(scope))});
      }
      // If the registration above worked, the scope resolves to the event code and is not added
      // twice. If the scope already named another ID, the plug-in claims both; without an event
      // code it claims the scope's ID alone.
      if (!scope.empty()) {
        const TypeID id = StringIDToTypeID(scope);
        if (std::find(plugin->events.begin(), plugin->events.end(), id) == plugin->events.end())
          plugin->events.push_back(id);
      }
    }
    if (!plugin->info.enableExpression.empty()) {
      try {
        // A trial run against a default context, with the answer thrown away. An expression that
        // cannot be evaluated drops the entry now, before it has a place in plugins_ or events_.
        EvaluateEnableExpression(plugin->info.enableExpression, EnableContext{});
      } catch (const HostFailure& e) {
        fail(plugin->info.name, std::string("enable expression: ") + e.what());
        continue;
      }
    }
    // Moving the unique_ptr does not move the object, so this pointer, which events_ stores as
    // well, stays valid while plugins_ grows.
    LoadedPlugin* p = plugin.get();
    plugins_.push_back(std::move(plugin));
    terminologyKeep_.push_back(terminologies);
    for (auto it = p->events.begin(); it != p->events.end();) {
      // Whoever came first keeps the event. The ID is also removed from the newcomer's own list,
      // yet that plug-in stays registered even with no event left.
      auto taken = events_.find(*it);
      if (taken != events_.end()) {
        failures_.push_back({path, p->info.name,
                             "event " + IDText(*it) + " is already taken by " + taken->second->info.name});
        it = p->events.erase(it);
        continue;
      }
      events_[*it] = p;
      ++it;
    }
  }
  if (loading == Loading::Now) {
    OpenLibraryOf(path);
    // Loaded now, a plug-in that cannot run is not kept; its reason is among the
    // failures and its events are free again.
    plugins_.erase(std::remove_if(plugins_.begin() + static_cast<long>(before), plugins_.end(),
                                  [](const std::unique_ptr<LoadedPlugin>& p) { return !p->unusable.empty(); }),
                   plugins_.end());
  }
  // Counted after the removal above, so with Loading::Now the entries that turned out unusable are
  // not included.
  return static_cast<int>(plugins_.size() - before);
}

// A non-empty reason is what marks the plug-in, so the text must not be empty; RequireCode then
// refuses it without trying again. The object itself stays in plugins_, and only LoadFile may
// remove it afterwards.
void PluginManager::MarkUnusable(LoadedPlugin& plugin, const std::string& reason) {
  plugin.unusable = reason;
  plugin.entry = nullptr;
  failures_.push_back({plugin.path, plugin.info.name, reason});
  if (host_.log) host_.log("plug-in " + plugin.info.name + " (" + plugin.path + ") not loaded: " + reason);
  for (auto it = events_.begin(); it != events_.end();)
    it = it->second == &plugin ? events_.erase(it) : std::next(it);
}

// Opens a library found with its code deferred, for all of its entries at once, and
// asks each automation entry to get ready as loading does.
void PluginManager::OpenLibraryOf(const std::string& path) {
  // Entries already open or given up are left alone, so a further call for the same path has
  // nothing to do.
  std::vector<LoadedPlugin*> waiting;
  for (const auto& p : plugins_)
    if (p->path == path && !p->codeLoaded() && p->unusable.empty()) waiting.push_back(p.get());
  if (waiting.empty()) return;
  // Clears an older error, so the text read after a failed dlopen belongs to that call. RTLD_NOW
  // lets an unresolved symbol fail here rather than in the middle of a play, and RTLD_LOCAL keeps
  // one library's symbols from satisfying another's.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    for (LoadedPlugin* p : waiting) MarkUnusable(*p, why ? why : "the library cannot be loaded");
    return;
  }
  auto library = std::make_shared<PluginLibrary>(handle);
  for (LoadedPlugin* p : waiting) {
    // The library is held from here on because the entry points into it and is valid only while it
    // stays open.
    p->library = library;
    p->entry = library->Symbol(p->info.entryName.c_str());
    if (!p->entry) {
      MarkUnusable(*p, "the library has no entry point " + p->info.entryName);
      continue;
    }
    // Filters get no such call; finding their entry is enough.
    if (!p->isAutomation()) continue;
    const SPErr code = CallAutomation(*p, "SP Access", "Reload", nullptr);
    if (code != kNoErr) MarkUnusable(*p, "the plug-in refused this host (code " + std::to_string(code) + ")");
  }
}

// Returns only if the plug-in is not marked unusable; otherwise the stored reason is thrown as a
// HostFailure, which Play turns into a message.
void PluginManager::RequireCode(LoadedPlugin& plugin) {
  if (!plugin.codeLoaded() && plugin.unusable.empty()) OpenLibraryOf(plugin.path);
  if (!plugin.unusable.empty())
    throw HostFailure(kHostInternalError, "The plug-in " + plugin.displayName() + " cannot run: " + plugin.unusable);
}

void PluginManager::LoadAllCode() {
  // Opening one file serves all its entries, so with three in a library the second and third are
  // passed over. The index stays good even if plugins_ grows while plug-in code runs.
  for (size_t i = 0; i < plugins_.size(); ++i) {
    LoadedPlugin& p = *plugins_[i];
    if (!p.codeLoaded() && p.unusable.empty()) OpenLibraryOf(p.path);
  }
}

// Null for an event that no plug-in holds, which includes those freed by MarkUnusable.
LoadedPlugin* PluginManager::FindByEvent(TypeID event) const {
  auto it = events_.find(event);
  return it == events_.end() ? nullptr : it->second;
}

// Matches the name with or without its trailing dots; among equal names the one registered first
// wins.
LoadedPlugin* PluginManager::FindByName(const std::string& name) const {
  for (const auto& p : plugins_)
    if (p->info.name == name || p->displayName() == name) return p.get();
  return nullptr;
}

// Compares ref with those of the known plug-ins and does not read through it, so a foreign value
// gives null.
LoadedPlugin* PluginManager::FromRef(SPPluginRef ref) const {
  if (!ref) return nullptr;
  for (const auto& p : plugins_)
    if (p->ref() == ref) return p.get();
  return nullptr;
}

// Made on the first request and reused, so a plug-in keeps the same address. fileSpecs_ owns the
// record and the plug-in holds a plain pointer.
TsFileSpec* PluginManager::FileSpec(LoadedPlugin& plugin) {
  if (!plugin.fileSpec) {
    auto spec = std::make_unique<TsFileSpec>();
    spec->path = plugin.path;
    plugin.fileSpec = spec.get();
    fileSpecs_.push_back(std::move(spec));
  }
  return plugin.fileSpec;
}

// Accepts only addresses that FileSpec made; comparing them avoids reading through an unknown
// pointer.
const TsFileSpec* PluginManager::FindFileSpec(const void* spec) const {
  for (const auto& s : fileSpecs_)
    if (s.get() == spec) return s.get();
  return nullptr;
}

// Builds the context from the target document through Host::Get and evaluates the expression
// against it. That Get is open to injected faults too: one set for eventGet counts down here and
// leaves the context at its defaults, as when no document answers.
bool PluginManager::IsEnabled(const LoadedPlugin& plugin) const {
  if (plugin.info.enableExpression.empty()) return true;
  EnableContext context;
  Reference doc;
  doc.PutEnumerated(code::classDocument, code::typeOrdinal, code::enumTarget);
  Descriptor answer;
  if (host_.Get(doc, answer) == kNoErr) {
    TypeID type = 0, mode = 0;
    int32_t depth = 8, channels = 0;
    // The mode is the sign that a document answered; without it depth and channels are not read.
    // If either of those two is missing, its field keeps the default.
    if (answer.GetEnumerated(code::keyMode, type, mode)) {
      context.hasDocument = true;
      context.mode = mode;
      if (answer.GetInteger(code::keyDepth, depth)) context.depth = depth;
      if (answer.GetInteger(code::keyNumberOfChannels, channels)) context.channels = channels;
    }
  }
  try {
    return EvaluateEnableExpression(plugin.info.enableExpression, context);
  } catch (const HostFailure&) {
    // An expression that fails on these values disables its own command and leaves the rest of the
    // menu intact.
    return false;
  }
}

// Disabled commands are listed with their flag off, while hidden ones are left out. Each item
// holds a plain pointer to its plug-in and must not outlive it.
std::vector<MenuCommand> PluginManager::Menu() const {
  std::vector<MenuCommand> menu;
  for (const auto& p : plugins_) {
    if (p->hidden()) continue;
    menu.push_back({p->info.name, p->info.category, IsEnabled(*p), p.get()});
  }
  return menu;
}

// The entry point must have been found already: Play sees to that through RequireCode, and
// OpenLibraryOf calls this only after the symbol lookup.
SPErr PluginManager::CallAutomation(LoadedPlugin& plugin, const char* caller, const char* selector,
                                    PIActionParameters* params) {
  ActiveHostScope active(host_);
  PSActionsPlugInMessage message{};
  message.d.checkWord = kSPMagicCheckWord;
  message.d.self = plugin.ref();
  // The plug-in's own state travels through this field: it receives the value it left last time,
  // and whatever it leaves now is stored after the call.
  message.d.globals = plugin.globals;
  message.d.basic = BasicSuite();
  message.actionParameters = params;
  const int before = host_.OutstandingSuites();
  SPErr code = plugin.automationEntry()(caller, selector, &message);
  plugin.globals = message.d.globals;
  // Only the totals are compared, so a rise from 2 to 5 is logged as 3 suites. They are reported
  // here, not released.
  const int after = host_.OutstandingSuites();
  if (after > before && host_.log)
    host_.log("plug-in " + plugin.info.name + " returned from " + caller + "/" + selector +
              " holding " + std::to_string(after - before) + " host suites");
  return code;
}

}  // namespace tessela::hostapp
