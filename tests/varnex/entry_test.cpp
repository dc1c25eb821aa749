// Whole Varnex calls through the real host: the guards, the clean-up after every
// call and the run log of a call.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/log.h>

#include "tessela/live_address.h"
#include "tessela/protocol/module_record.h"
#include "varnex_host.h"

namespace {

namespace fs = std::filesystem;
using tessela::hostapp::Descriptor;
using tessela::hostapp::Value;
using tessela::vocabulary::FourCC;
using varnex_test::VarnexHost;

// What a call ends with when everything before the catalogue worked: the catalogue
// finds no module.
constexpr SPErr kNoModules = 1;

TEST(VarnexEntry, PlugInLoadsWithItsEvent) {
  VarnexHost v;
  ASSERT_TRUE(v.loaded());
  const tessela::hostapp::LoadedPlugin* plugin = v.host().plugins().FindByName("Corvane Varnex...");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->hidden());
  EXPECT_EQ(v.host().plugins().FindByEvent(tessela::hostapp::StringIDToTypeID(varnex_test::kVarnexEvent)), plugin);
}

// A run started with a module record that no module lists as live is refused
// before anything is written through the address: played by a plug-in (the host's
// check of outside descriptors does not apply) and, from outside, by the host.
TEST(VarnexEntry, ACallerRecordThatNoModuleListedIsRefusedUntouched) {
  VarnexHost v;
  v.OpenDocument(8);
  tessela::protocol::ModuleRecord record{};
  int mark = 0;
  record.callbackData = &mark;
  const tessela::protocol::ModuleRecord* address = &record;
  std::vector<uint8_t> real(sizeof address);
  std::memcpy(real.data(), &address, sizeof address);
  const std::vector<uint8_t> bogus = {0xef, 0xbe, 0xad, 0xde, 0, 0, 0, 0};
  for (const auto& bytes : {real, bogus}) {
    Descriptor item;
    item.Put(FourCC("TSMd"), Value::String("Tessela Core 2"));
    item.Put(FourCC("TSSt"), Value::String("Basic"));
    item.Put(FourCC("TSAc"), Value::String("Soften"));
    tessela::hostapp::List items;
    items.Append(Value::Object(FourCC("TSA "), std::move(item)));
    Descriptor args, result;
    args.Put(FourCC("TSAL"), Value::ListOf(std::move(items)));
    args.Put(tessela::kKeyCallerRecord, Value::Data(bytes));
    const TypeID event = tessela::hostapp::StringIDToTypeID(varnex_test::kVarnexEvent);
    EXPECT_EQ(v.host().Play(event, &args, kDialogSilent, result, nullptr, tessela::hostapp::PlayOrigin::Plugin),
              kErrParm);
    EXPECT_EQ(record.callbackData, &mark);
    EXPECT_EQ(v.Play(kDialogSilent, &args, result), kBadParameter);
    std::string message;
    result.GetString(FourCC("Msge"), message);
    EXPECT_NE(message.find("'TSDt'"), std::string::npos) << message;
    EXPECT_EQ(record.callbackData, &mark);
  }
  EXPECT_EQ(v.host().OutstandingSuites(), 0);
}

TEST(VarnexEntry, ProcessorCacheIsErasedAndSuitesReleasedAfterEveryCall) {
  struct Case {
    const char* what;
    int version, depth;
    const char* failingSuite;
    bool expectFailure;
  } cases[] = {
      {"run without modules", 13, 8, nullptr, true},
      {"depth guard", 7, 16, nullptr, true},
      {"host without action control", 13, 8, kPSActionControlSuite, true},
      {"host without descriptors", 13, 8, kPSActionDescriptorSuite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VarnexHost v(c.version);
    v.OpenDocument(c.depth);
    Descriptor cache;
    cache.Put(FourCC("EdgW"), Value::Float(2.0));
    v.host().registry().Register("CV-Processor", cache, false);
    if (c.failingSuite != nullptr) v.host().FailSuite(c.failingSuite, kParamErr);
    const fs::path log = varnex_test::UserHome() / "CVVarnex-Log.txt";
    { std::ofstream(log) << ""; }
    const SPErr code = v.Play(kDialogSilent);
    // A failure inside the run is never reported as success.
    EXPECT_EQ(code != 0, c.expectFailure) << code;
    EXPECT_FALSE(v.host().registry().Has("CV-Processor"));
    EXPECT_EQ(v.host().OutstandingSuites(), 0);
    // The run log was closed: verbose mode is off again.
    EXPECT_FALSE(wxLog::GetVerbose());
    fs::remove(log);
  }
}

TEST(VarnexEntry, OtherRequestsAnswerZeroWithoutTouchingAnything) {
  VarnexHost v;
  ASSERT_TRUE(v.loaded());
  tessela::hostapp::LoadedPlugin* plugin = v.host().plugins().FindByName("Corvane Varnex...");
  ASSERT_NE(plugin, nullptr);
  const fs::path log = varnex_test::UserHome() / "CVVarnex-Log.txt";
  { std::ofstream(log) << ""; }
  Descriptor cache;
  v.host().registry().Register("CV-Processor", cache, false);
  EXPECT_EQ(v.host().plugins().CallAutomation(*plugin, "SP Interface", "About", nullptr), 0);
  EXPECT_EQ(v.host().plugins().CallAutomation(*plugin, "PS Photoshop", "Reload", nullptr), 0);
  EXPECT_TRUE(v.host().registry().Has("CV-Processor"));
  EXPECT_EQ(varnex_test::ReadFile(log), "");
  EXPECT_EQ(v.host().OutstandingSuites(), 0);
  fs::remove(log);
}

TEST(VarnexEntry, WithoutTheLogFileNothingIsWritten) {
  VarnexHost v;
  v.OpenDocument(8);
  const fs::path log = varnex_test::UserHome() / "CVVarnex-Log.txt";
  fs::remove(log);
  EXPECT_EQ(v.Play(kDialogSilent), kNoModules);
  EXPECT_FALSE(fs::exists(log));
}

// Restores an environment variable when the scope ends.
class ScopedUnset {
 public:
  explicit ScopedUnset(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) {
      saved_ = value;
      had_ = true;
    }
    unsetenv(name);
  }
  ~ScopedUnset() {
    if (had_) setenv(name_, saved_.c_str(), 1);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST(VarnexEntry, CallsWorkWithoutADisplayAndOneAfterAnother) {
  ScopedUnset display("DISPLAY");
  ScopedUnset wayland("WAYLAND_DISPLAY");
  VarnexHost v;
  v.OpenDocument(8);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v.Play(kDialogSilent), kNoModules);
    EXPECT_EQ(v.Play(kDialogDontDisplay), kNoModules);
    // Asked to show its dialog with no display, Varnex runs up to the first window
    // and reports instead of showing one.
    EXPECT_EQ(v.Play(kDialogDisplay), kNoModules);
  }
  EXPECT_EQ(v.host().OutstandingSuites(), 0);
}

}  // namespace
