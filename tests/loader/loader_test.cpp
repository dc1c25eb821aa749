// Plug-in libraries in a folder: property lists read without running plug-in code,
// entries, events, the menu, refusals and libraries that cannot be loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp {
namespace {

namespace fs = std::filesystem;
// Loads folders of plug-in libraries into a Host and checks what its PluginManager makes of them:
// lookup by name and event, plays, the menu, and the failures it records. The LoaderTest fixture
// owns the host and collects its log lines. A test first calls Load, or builds the host itself
// when it needs deferred loading or another folder. One test works without a host and inspects the
// symbols of the library files directly.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

std::string LibraryPath(const std::string& name) { return std::string(LOADER_PLUGIN_DIR) + "/" + name + ".tsp"; }

class LoaderTest : public ::testing::Test {
 protected:
  // Loads the test folder into a new host. A second call replaces the host, so plug-in and failure
  // pointers taken from the earlier one must not be used afterwards, while log_ keeps its older
  // lines.
  void Load(HostSettings settings = {}) {
    host_ = std::make_unique<Host>(settings);
    // The log is connected before LoadFolder runs; otherwise messages about libraries that fail to
    // load would be lost.
    host_->log = [this](const std::string& line) { log_.push_back(line); };
    host_->plugins().LoadFolder(LOADER_PLUGIN_DIR);
  }
  // Gives the first failure with exactly this name, or null. The pointer leads into the manager's
  // own list, so look it up again after further loading.
  const PluginFailure* FailureNamed(const std::string& name) const {
    for (const auto& f : host_->plugins().failures())
      if (f.name == name) return &f;
    return nullptr;
  }
  std::unique_ptr<Host> host_;
  std::vector<std::string> log_;
};

TEST_F(LoaderTest, EntriesOfEveryLibraryAreListedWithTheirEvents) {
  Load();
  PluginManager& pm = host_->plugins();
  // A name is found with or without its trailing dots: "Loader Multi Two" below reaches the entry
  // that the menu shows as "Loader Multi Two...".
  LoadedPlugin* one = pm.FindByName("Loader Multi One...");
  LoadedPlugin* two = pm.FindByName("Loader Multi Two");
  LoadedPlugin* hidden = pm.FindByName("Loader \"Hidden\"");
  LoadedPlugin* filter = pm.FindByName("Loader Filter");
  ASSERT_TRUE(one && two && hidden && filter);
  EXPECT_TRUE(one->isAutomation());
  EXPECT_TRUE(filter->isFilter());
  EXPECT_EQ(one->info.category, "Loader Tests");
  EXPECT_EQ(one->library, two->library);  // one library, several entries
  EXPECT_EQ(one->entry, two->entry);
  // Entries of one library share the handle and the entry point, so the ref is what tells them
  // apart.
  EXPECT_NE(one->ref(), two->ref());

  // Reached by the scope's string ID, by the event code, or both.
  EXPECT_EQ(pm.FindByEvent(StringIDToTypeID("Loader Multi One")), one);
  EXPECT_EQ(pm.FindByEvent(C("LdM2")), two);
  EXPECT_EQ(pm.FindByEvent(StringIDToTypeID("Loader Multi Two")), two);
  EXPECT_EQ(pm.FindByEvent(C("LdFl")), filter);
  // A scope beside an event code is that code's string ID, both ways.
  EXPECT_EQ(StringIDToTypeID("Loader Multi Two"), C("LdM2"));
  std::string scope;
  EXPECT_TRUE(TypeIDToStringID(C("LdM2"), scope));
  EXPECT_EQ(scope, "Loader Multi Two");
  EXPECT_EQ(pm.FindByEvent(C("TsLa")), nullptr);

  ASSERT_NE(one->terminology, nullptr);
  EXPECT_EQ(one->terminology->items.size(), 3u);
  EXPECT_EQ(filter->info.filterCases.size(), 7u);
  EXPECT_EQ(filter->info.filterCases[3].inputHandling, 2);
  EXPECT_EQ(filter->info.modes, (std::vector<std::string>{"grayscale", "rgb"}));
}

TEST_F(LoaderTest, EachEntryHasItsOwnNameAndTheLibrarysPath) {
  Load();
  // Each pair holds an event's string ID and the name the plug-in should get from the host. The
  // hidden entry's two texts differ by the quotes, which shows that the name is not simply taken
  // from the event.
  const std::pair<const char*, const char*> entries[] = {{"Loader Multi One", "Loader Multi One"},
                                                         {"Loader Multi Two", "Loader Multi Two"},
                                                         {"Loader Hidden", "Loader \"Hidden\""}};
  for (const auto& [event, name] : entries) {
    Descriptor args, result;
    // One key goes in, so the plug-in, which counts the keys of its play descriptor, must answer 1
    // under 'Cnt '.
    args.Put(C("Nm  "), Value::String("x"));
    ASSERT_EQ(host_->Play(StringIDToTypeID(event), &args, kDialogSilent, result), 0) << event;
    std::string got, file;
    int32_t count = 0;
    EXPECT_TRUE(result.GetString(C("name"), got));
    EXPECT_EQ(got, name);
    EXPECT_TRUE(result.GetString(C("file"), file));
    // Comparing paths instead of text lets a doubled separator pass.
    EXPECT_EQ(fs::path(file), fs::path(LibraryPath("Loader multi")));
    EXPECT_TRUE(result.GetInteger(C("Cnt "), count));
    EXPECT_EQ(count, 1);
  }
  // A suite still held after the plays would show up in this count.
  EXPECT_EQ(host_->OutstandingSuites(), 0);
}

TEST_F(LoaderTest, TheMenuLeavesHiddenEntriesOutAndNeedsADocumentForModeExpressions) {
  Load();
  std::vector<std::string> names;
  for (const MenuCommand& m : host_->plugins().Menu()) {
    // The comparison works both ways: an entry without an expression must be enabled, and one with
    // an expression must not be.
    names.push_back(m.name);
    // No document is open: entries that depend on its mode are disabled.
    EXPECT_EQ(m.enabled, m.plugin->info.enableExpression.empty()) << m.name;
  }
  // Sorting keeps the order of the menu out of the test.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Loader Multi One...", "Loader Multi Two...", "Loader Refuser..."}));
}

TEST_F(LoaderTest, EnableExpressionsFollowTheActiveDocument) {
  Load();
  // Adds a 2 by 2 document with a single background layer. Size, mode and depth are set before
  // MakeLayer because it is handed the state, and the layer is pushed before the state is moved
  // into the document.
  auto open = [&](ColorMode mode, int depth) {
    DocState s;
    s.width = 2, s.height = 2, s.mode = mode, s.depth = depth;
    uint32_t fill[3] = {0, 0, 0};
    s.layers.push_back(MakeLayer(s, 1, "Background", true, fill));
    DocumentSet& set = host_->documents();
    set.Add(std::make_unique<Document>(set.NewDocumentId(), std::move(s), "Open"));
  };
  // Asks for a new menu at each call, since the enabled flags depend on the document active at
  // that moment. A name that is absent counts as a test failure; a plain false would let
  // EXPECT_FALSE pass for an entry that does not exist.
  auto enabled = [&](const std::string& name) {
    for (const MenuCommand& m : host_->plugins().Menu())
      if (m.name == name) return m.enabled;
    ADD_FAILURE() << name << " is not in the menu";
    return false;
  };
  // "Loader Multi One..." takes RGB, or grayscale with three channels or more.
  open(ColorMode::Grayscale, 8);
  // The mode fits the grayscale half of the expression, but the document has fewer than three
  // channels.
  EXPECT_FALSE(enabled("Loader Multi One..."));
  EXPECT_TRUE(enabled("Loader Refuser..."));  // any RGB or grayscale document
  open(ColorMode::RGB, 16);                   // the new document is the active one
  EXPECT_TRUE(enabled("Loader Multi One..."));
  EXPECT_TRUE(enabled("Loader Multi Two..."));  // no expression: always
}

TEST_F(LoaderTest, ALibraryThatCannotBeLoadedIsReportedByNameAndTheHostGoesOn) {
  Load();
  const PluginFailure* f = FailureNamed("Loader Missing Dependency...");
  ASSERT_NE(f, nullptr);
  // The reason has to name the library that was not found, which differs from the plug-in that
  // needed it.
  EXPECT_NE(f->reason.find("libtessela_test_dependency.so"), std::string::npos) << f->reason;
  EXPECT_EQ(fs::path(f->path).filename(), "Loader missing_dep.tsp");
  EXPECT_EQ(host_->plugins().FindByName("Loader Missing Dependency..."), nullptr);
  // A failed library in the folder must not keep its neighbours from loading.
  EXPECT_NE(host_->plugins().FindByName("Loader Multi One"), nullptr);
  EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
    return l.find("Loader Missing Dependency...") != std::string::npos;
  }));
}

TEST_F(LoaderTest, APlugInThatRefusesTheHostIsNotLoaded) {
  struct Case {
    const char* what;
    std::string hostName;
    int major;
    bool loaded;
  };
  // The refuser accepts major versions from 10 up, so 10 and 9 test both sides of the limit. The
  // last case keeps version 13, which leaves the name alone to cause the refusal.
  const Case cases[] = {{"current host", "Tessela Host", 13, true},
                        {"version 10", "Tessela Host", 10, true},
                        {"version 9", "Tessela Host", 9, false},
                        {"an Elements host", "Tessela Photo Elements", 13, false}};
  for (const Case& c : cases) {
    HostSettings settings;
    settings.hostName = c.hostName;
    settings.versionMajor = c.major;
    // Each pass starts with a new host, so a refusal from the case before cannot be found again.
    Load(settings);
    EXPECT_EQ(host_->plugins().FindByName("Loader Refuser") != nullptr, c.loaded) << c.what;
    const PluginFailure* f = FailureNamed("Loader Refuser...");
    // Loaded and failed exclude each other: a refused plug-in is reported, an accepted one is not.
    EXPECT_EQ(f != nullptr, !c.loaded) << c.what;
    if (f) {
      EXPECT_NE(f->reason.find("-30900"), std::string::npos) << f->reason;
    }
    EXPECT_EQ(host_->plugins().FindByEvent(StringIDToTypeID("Loader Refuser")) != nullptr, c.loaded);
    // The refuser asks the host for its name and version before it answers, so this also checks
    // that a refusal leaves no suite held.
    EXPECT_EQ(host_->OutstandingSuites(), 0) << c.what;
  }
}

// Deferred loading reads what a plug-in is from its file and opens the library only
// when one of its plug-ins is first played; a library that cannot be opened, or a
// plug-in that refuses the host, fails that play with a message naming it and the
// reason, is listed among the failures, and gives up its events.
TEST_F(LoaderTest, DeferredLibrariesOpenAtTheirFirstPlayAndFailThereInWords) {
  HostSettings settings;
  settings.hostName = "Tessela Photo Elements";  // the refuser refuses this host
  // The host is built here because Load does not pass a loading mode.
  host_ = std::make_unique<Host>(settings);
  host_->log = [this](const std::string& line) { log_.push_back(line); };
  PluginManager& pm = host_->plugins();
  pm.LoadFolder(LOADER_PLUGIN_DIR, PluginManager::Loading::Deferred);
  // No library has been opened yet, so neither the missing dependency nor the refusal can have
  // been noticed.
  EXPECT_TRUE(pm.failures().empty());
  for (const auto& p : pm.plugins()) EXPECT_EQ(p->library, nullptr) << p->info.name << " was opened before any play";
  LoadedPlugin* one = pm.FindByName("Loader Multi One...");
  LoadedPlugin* two = pm.FindByName("Loader Multi Two");
  ASSERT_TRUE(one && two && pm.FindByName("Loader Refuser...") && pm.FindByName("Loader Missing Dependency..."));
  EXPECT_FALSE(one->codeLoaded());

  Descriptor args, result;
  args.Put(C("Nm  "), Value::String("x"));
  ASSERT_EQ(host_->Play(StringIDToTypeID("Loader Multi One"), &args, kDialogSilent, result), 0);
  EXPECT_TRUE(one->codeLoaded() && two->codeLoaded());  // the library's other entry came with it
  EXPECT_EQ(one->library, two->library);
  // Opening goes library by library: playing one plug-in leaves the others closed.
  EXPECT_EQ(pm.FindByName("Loader Refuser...")->library, nullptr);

  const TypeID refuser = StringIDToTypeID("Loader Refuser");
  Descriptor failed;
  // The play reports the failure twice, as a code other than 0 and as a text under 'Msge' in the
  // result descriptor.
  EXPECT_NE(host_->Play(refuser, &args, kDialogSilent, failed), 0);
  std::string message;
  ASSERT_TRUE(failed.GetString(C("Msge"), message));
  EXPECT_NE(message.find("The plug-in Loader Refuser cannot run"), std::string::npos) << message;
  EXPECT_NE(message.find("refused this host (code -30900)"), std::string::npos) << message;
  EXPECT_NE(FailureNamed("Loader Refuser..."), nullptr);
  EXPECT_EQ(pm.FindByEvent(refuser), nullptr) << "a refused plug-in still answers its event";

  // A library that cannot be opened, found when everything is loaded at once.
  EXPECT_EQ(FailureNamed("Loader Missing Dependency..."), nullptr);
  // LoadAllCode records a library that cannot be opened and carries on with the rest, as the
  // loaded filter below shows.
  pm.LoadAllCode();
  const PluginFailure* missing = FailureNamed("Loader Missing Dependency...");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing->reason.find("libtessela_test_dependency.so"), std::string::npos) << missing->reason;
  EXPECT_TRUE(pm.FindByName("Loader Filter")->codeLoaded());
  // With deferred loading the failed plug-in can still be found by name, unlike after an immediate
  // load. RequireCode asks for this one plug-in's code and throws when it cannot be had.
  EXPECT_THROW(pm.RequireCode(*pm.FindByName("Loader Missing Dependency...")), HostFailure);
  EXPECT_EQ(host_->OutstandingSuites(), 0);
}

TEST_F(LoaderTest, APlugInLibraryExportsOnlyItsEntryPointAndPropertyList) {
  std::vector<std::string> libraries;
  for (const char* dir : {LOADER_PLUGIN_DIR, TESSELA_PLUGIN_DIR})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".tsp") libraries.push_back(e.path().string());
  // Without a lower bound the loop below would pass on empty folders without checking anything.
  ASSERT_GE(libraries.size(), 4u);
  for (const std::string& path : libraries) {
    std::vector<std::string> names = ExportedSymbols(path);
    std::sort(names.begin(), names.end());
    // The sorted lists must be equal, so one extra exported symbol fails the test just as a
    // missing one does.
    EXPECT_EQ(names, (std::vector<std::string>{"PluginMain", "TesselaPropertyList"})) << path;
  }
  // And the loader agrees: the frame inside stays private.
  void* handle = dlopen(LibraryPath("Loader multi").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "PluginMain"), nullptr);
  EXPECT_NE(dlsym(handle, "TesselaPropertyList"), nullptr);
  // These are the mangled names of tessela::frame::Entry() and tessela::frame::ReleaseAll().
  // Finding either would mean that the library exports its frame.
  EXPECT_EQ(dlsym(handle, "_ZN7tessela5frame5EntryEv"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN7tessela5frame10ReleaseAllEv"), nullptr);
  dlclose(handle);
}

TEST_F(LoaderTest, FilesThatAreNotPlugInsAndEventsTakenTwiceAreReported) {
  const fs::path dir = fs::path(::testing::TempDir()) / "tessela-loader-test";
  // Files left by an interrupted run would add failures of their own, so the folder starts out
  // empty.
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "garbage.tsp") << "not a library at all"; }
  // Both copies claim the same events. The leading letters mark the expected winner: copy A keeps
  // the events and copy B is reported.
  fs::copy_file(LibraryPath("Loader multi"), dir / "A multi.tsp");
  fs::copy_file(LibraryPath("Loader multi"), dir / "B multi copy.tsp");
  fs::copy_file(LibraryPath("Loader multi"), dir / "cut.tsp");  // its section headers lie past the end
  // The start of the file survives the cut, so it still passes as a shared library and fails only
  // when its section headers are read.
  fs::resize_file(dir / "cut.tsp", 4096);
  Dl_info info{};
  // dladdr finds the file that holds the host's own code, which provides a real library without a
  // property list and saves building one for the test.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ParsePropertyList), &info), 0);
  fs::copy_file(info.dli_fname, dir / "host library.tsp");  // a library, but no plug-in

  host_ = std::make_unique<Host>();
  host_->log = [](const std::string&) {};
  host_->plugins().LoadFolder(dir.string());
  // Kept as a reference, so the failure added by the second LoadFolder below is visible through it
  // too.
  const auto& failures = host_->plugins().failures();
  auto has = [&](const std::string& name, const std::string& reason) {
    return std::any_of(failures.begin(), failures.end(), [&](const PluginFailure& f) {
      return f.name == name && f.reason.find(reason) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("garbage.tsp", "not a shared library"));
  EXPECT_TRUE(has("cut.tsp", "damaged section headers"));
  EXPECT_TRUE(has("host library.tsp", "has no TesselaPropertyList"));
  // The holder named in the reason has the same name as the loser because both come from copies of
  // one library.
  EXPECT_TRUE(has("Loader Multi Two...", "already taken by Loader Multi Two..."));
  // The first copy keeps its events.
  LoadedPlugin* two = host_->plugins().FindByEvent(C("LdM2"));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(fs::path(two->path).filename(), "A multi.tsp");

  host_->plugins().LoadFolder((dir / "missing").string());
  EXPECT_NE(failures.back().reason.find("cannot be read"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessela::hostapp
