// What the engine tests share: a real host serving this test program as if it were
// a plug-in, documents made to measure, and module records built in memory from
// set files in text form (compiled, deflated and scrambled by the module tools).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <wx/log.h>

#include "engine/run_context.h"
#include "modules/catalogue.h"
#include "tessela/frame.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"
#include "tessela/protocol/action_data.h"
#include "tessela/protocol/module_record.h"

namespace enginetest {

namespace hostapp = tessela::hostapp;

struct DocumentSpec {
  int width = 64;
  int height = 48;
  double resolution = 72;
  hostapp::ColorMode mode = hostapp::ColorMode::RGB;
  bool background = true;
  int depth = 8;
};

// Makes a document of the spec, filled with a gradient, as the active document.
hostapp::Document& NewDocument(hostapp::Host& host, const DocumentSpec& spec);

// A host whose suites this test program uses through the plug-in frame, as Varnex
// would inside its entry call.
class HostTest : public ::testing::Test {
 protected:
  explicit HostTest(hostapp::HostSettings settings = {});
  ~HostTest() override;

  // Loads the plug-ins built beside the tests (module plug-ins, helpers, Varnex).
  void LoadPlugins();

  std::unique_ptr<hostapp::Host> host_;
  std::unique_ptr<tessela::frame::EntryScope> scope_;
};

// Collects what the code under test logs (errors, and verbose lines when asked for)
// while it lives.
class LogCapture : public wxLog {
 public:
  explicit LogCapture(bool verbose = false);
  ~LogCapture() override;
  std::vector<std::string> errors;
  std::vector<std::string> lines;  // every level
  bool Has(const std::string& line) const;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;

 private:
  wxLog* previous_;
  bool verbose_;
};

// A module record built in memory: blocks, entry table and tokens live as long as
// the object.
class TestModule {
 public:
  TestModule(int32_t kind, std::vector<std::string> identity = {},
             std::vector<std::string> descriptionLines = {});
  TestModule(const TestModule&) = delete;
  TestModule& operator=(const TestModule&) = delete;

  // An entry with its flags, its condition tokens and its sets (text form).
  TestModule& Entry(const std::string& name, int32_t flags, std::vector<std::string> tokens,
                    const std::vector<std::string>& setTexts);
  // A set block that is not a set file at all (the parser refuses it).
  TestModule& EntryWithBrokenSet(const std::string& name, int32_t flags, const std::string& goodSetText);

  // The record, with the run context in its first field.
  varnex::ModuleRecord* Record(varnex::RunContext& context);

 private:
  const uint8_t* Keep(std::vector<uint8_t> block);

  varnex::ModuleRecord record_{};
  std::deque<std::vector<uint8_t>> blocks_;
  std::deque<std::vector<const uint8_t*>> setLists_;
  std::deque<std::vector<std::string>> tokenTexts_;
  std::deque<std::vector<const char*>> tokenLists_;
  std::vector<varnex::ModuleEntry> entries_;
};

// Compiles a set in text form to a binary set file; fails the test on a bad text.
std::vector<uint8_t> CompileSet(const std::string& text);

// Parses a set in text form through Varnex's own parser.
std::unique_ptr<tessela::protocol::ActionFile> ParseSet(const std::string& text);

// Names of the layers of a document, bottom first.
std::vector<std::string> LayerNames(const hostapp::Document& document);

// A set text with one effect per name, each a single Gaussian blur of the radius.
std::string BlurSet(const std::string& setName, const std::vector<std::string>& effects, double radius = 1.0);

// A context with an empty catalogue.
std::unique_ptr<varnex::RunContext> NewContext();

// Module names, set names of a module, effect names of a set.
std::vector<std::string> ModuleNames(const varnex::ModuleCatalogue& catalogue);
std::vector<std::string> SetNames(const varnex::ActionModule& module);
std::vector<std::string> EffectNames(const tessela::protocol::ActionFile& set);

// A host and an empty catalogue that test modules load into.
class CatalogueTest : public HostTest {
 protected:
  void Load(TestModule& module) { varnex::LoadModuleRecord(module.Record(*context_)); }
  varnex::ModuleCatalogue& catalogue() { return *context_->catalogue; }
  // A set of a loaded module; fails the test when either is missing.
  const tessela::protocol::ActionFile& Set(const std::string& module, const std::string& set) {
    const varnex::ActionModule* m = catalogue().FindModule(module);
    EXPECT_NE(m, nullptr) << module;
    const tessela::protocol::ActionFile* s = m ? m->FindSet(set) : nullptr;
    EXPECT_NE(s, nullptr) << set;
    static const tessela::protocol::ActionFile empty;
    return s ? *s : empty;
  }

  std::unique_ptr<varnex::RunContext> context_ = NewContext();
};

}  // namespace enginetest
