// The three module plug-ins in the real host, with a stand-in for Varnex that writes
// down what reaches it: the host check, the request path, the start path, the About
// exchange, the requests Varnex sends to the other modules, and the property lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internals.h"
#include "plugins/stub_protocol.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"
#include "tessela/live_address.h"
#include "tessela/protocol/keys.h"
#include "tessela/protocol/module_record.h"

namespace {

using namespace tessela::hostapp;
using stub::C;

const std::string kPluginDir = TESSELA_PLUGIN_DIR;

// One built module file: kind is the number its record carries and the tail of its menu category,
// entries are the event names it answers to, and dataset names its folder under
// tests/module-fixture.
struct ModuleFile {
  const char* file;
  // Varnex compares this number with its caller's, so the Acuity file has one kind, 30, for its
  // three entries.
  int32_t kind;
  std::vector<std::string> entries;
  const char* dataset;
};
const ModuleFile kModules[] = {
    {"Tessela Core 2.tsp", 10, {"Tessela Core 2"}, "core"},
    {"Tessela Tint 2.tsp", 20, {"Tessela Tint 2"}, "tint"},
    {"Tessela Acuity 2.tsp", 30, {"Tessela Acuity Source 2", "Tessela Acuity Studio 2", "Tessela Acuity Final 2"},
     "acuity"},
};

// Gives the raw bytes of the pointer itself, not of what it points to. Descriptors carry addresses
// between plug-ins in this form, so the pointed-to object must outlive the play.
std::vector<uint8_t> Address(const void* p) {
  std::vector<uint8_t> bytes(sizeof p);
  std::memcpy(bytes.data(), &p, sizeof p);
  return bytes;
}

// What a request path delivered to the test's own callback.
struct Delivery {
  void* callbackData;
  tessela::protocol::ModuleRecord record;
  std::string firstEntry;
};
// Global because the callback is a plain function pointer and cannot capture the fixture. SetUp
// clears it, and tests that make several requests clear it again before each one.
std::vector<Delivery> gDeliveries;
void Collect(tessela::protocol::ModuleRecord* record) {
  // The record is copied here, and the first entry's name goes into a string of its own, so the
  // checks after the play don't need the module's record. A record without entries gives an empty
  // name.
  gDeliveries.push_back({record->callbackData, *record, record->entries ? record->entries[0].name : ""});
}

// SetUp starts no host, because the tests need different settings; each test that plays something
// calls Start first. The property list test reads the files directly and needs no host.
class ModulePlugins : public ::testing::Test {
 protected:
  void SetUp() override { gDeliveries.clear(); }

  // A host with the three modules and the Varnex stand-in.
  void Start(HostSettings settings = {}, bool withStandIn = true) {
    // Replaces any earlier host, so a test can call Start repeatedly; pointers such as those from
    // Plugin belong to the old host and must not be kept across the call.
    host_ = std::make_unique<Host>(std::move(settings));
    host_->log = [this](const std::string& line) { log_.push_back(line); };
    // A module that refuses the host does not stop the loop: its entries are then missing from
    // FindByName and the refusals appear in failures().
    for (const auto& m : kModules) host_->plugins().LoadFile(kPluginDir + "/" + m.file);
    if (withStandIn) host_->plugins().LoadFile(VARNEX_STUB_PATH);
  }

  LoadedPlugin* Plugin(const std::string& name) { return host_->plugins().FindByName(name); }

  SPErr PlayModule(const std::string& entry, const Descriptor* args, Descriptor& result, bool* hasResult = nullptr,
                   int32_t option = kDialogSilent) {
    // A module's event ID is made from its entry name. The play counts as coming from outside, so
    // the host checks the descriptor before the module sees it.
    return host_->Play(StringIDToTypeID(entry), args, option, result, hasResult);
  }

  // Plays as a plug-in does during its call: the host's check of outside
  // descriptors is not made, so only the receiving plug-in's own check stands.
  SPErr PlayAsPlugin(TypeID event, const Descriptor* args, Descriptor& result, bool* hasResult = nullptr) {
    return host_->Play(event, args, kDialogSilent, result, hasResult, PlayOrigin::Plugin);
  }

  // Lists an address as live the way the giving plug-in does (what Varnex does for
  // its callback while it asks a module).
  void ListLive(const char* purpose, const void* address, const void* companion) {
    // The key is built from purpose, address and companion together, so a listing counts for that
    // exact combination only. The tests look at the key, and the count inside just gives the entry
    // some content.
    Descriptor entry;
    entry.Put(C("Cnt "), Value::Integer(1));
    host_->registry().Register(tessela::LiveAddressKey(purpose, address, companion), entry, false);
  }

  std::vector<std::string> LiveEntries() {
    std::vector<std::string> live;
    for (const std::string& key : host_->registry().Keys())
      if (key.rfind(tessela::kLiveAddressPrefix, 0) == 0) live.push_back(key);
    return live;
  }

  void Instruct(Descriptor instructions) { host_->registry().Register(stub::kInstructions, instructions, false); }

  int StandInCalls() {
    // Before the first call there is no count in the registry, which reads as 0. That lets tests
    // check that Varnex was never started.
    auto count = host_->registry().Get(stub::kCallCount);
    int32_t n = 0;
    if (count) count->GetInteger(stub::kCount, n);
    return n;
  }

  // Calls are numbered from 1, so StandInCall(StandInCalls()) is the latest one. A missing call
  // fails the test but returns an empty descriptor, so the checks after it run on fallback values.
  Descriptor StandInCall(int n) {
    auto call = host_->registry().Get(stub::kCallPrefix + std::to_string(n));
    EXPECT_TRUE(call.has_value()) << "stand-in call " << n;
    return call ? *call : Descriptor();
  }

  static std::string Text(const Descriptor& d, TypeID key) {
    std::string out;
    d.GetString(key, out);
    return out;
  }
  static int32_t Long(const Descriptor& d, TypeID key, int32_t fallback = -999) {
    int32_t out = fallback;
    d.GetInteger(key, out);
    return out;
  }

  // Builds the request with which Varnex asks a module for its data. The two sizes cut the
  // pointers short or pad them with zeros: 4 keeps the first four bytes, 16 adds eight zeros, and
  // 0 leaves the item present but empty.
  Descriptor Request(void* callbackData, size_t addressBytes = 8, size_t dataBytes = 8) {
    Descriptor request;
    std::vector<uint8_t> callback = Address(reinterpret_cast<void*>(&Collect));
    callback.resize(addressBytes);
    std::vector<uint8_t> data = Address(callbackData);
    data.resize(dataBytes);
    request.Put(StringIDToTypeID(tessela::protocol::kGetModuleDataKey), Value::Data(callback));
    request.Put(StringIDToTypeID(tessela::protocol::kCallbackDataKey), Value::Data(data));
    return request;
  }

  // Counts the descriptors that plug-ins have made through the host and not yet freed; anything
  // above 0 after a play is a leak.
  size_t LiveDescriptors() { return host_->internals().descriptors.Count(); }

  std::unique_ptr<Host> host_;
  std::vector<std::string> log_;
};

TEST_F(ModulePlugins, ReloadRefusesElementsHostsAndVersionsBeforeTen) {
  struct Case {
    const char* hostName;
    int version;
    SPErr expected;
  } cases[] = {
      {"Tessela Host", 10, kNoErr},
      {"Tessela Host", 9, kPlugInHostInsufficient},
      {"Tessela Host", 13, kNoErr},
      {"Photoshop Elements", 13, kPlugInHostInsufficient},
      {"Tessela Elements", 10, kPlugInHostInsufficient},
      {"Tessela Host", 0, kPlugInHostInsufficient},
  };
  // Versions 10 and 13 pass under the plain host name, 9 and 0 are too old, and a name with
  // Elements in it is refused even at version 13.
  for (const auto& c : cases) {
    HostSettings settings;
    settings.hostName = c.hostName;
    settings.versionMajor = c.version;
    Start(settings, false);
    for (const auto& m : kModules) {
      // The host refused at loading exactly the modules that refused it.
      LoadedPlugin* plugin = Plugin(m.entries[0]);
      // Both sides are booleans: a missing plug-in must go with an expected refusal, and a loaded
      // one with kNoErr.
      EXPECT_EQ(plugin == nullptr, c.expected != kNoErr) << m.file << " on " << c.hostName << " " << c.version;
      if (plugin) {
        // Asks again directly, so the module's own answer is checked and not just the host's
        // decision to keep it.
        EXPECT_EQ(host_->plugins().CallAutomation(*plugin, "SP Access", "Reload", nullptr), c.expected);
      }
    }
    if (c.expected != kNoErr) {
      // Every entry asks on its own: one, one and the Acuity family's three.
      EXPECT_EQ(host_->plugins().failures().size(), 5u);
      // The reason has to contain the error number, which tells a refused host from a file that
      // failed to load for another cause.
      for (const auto& failure : host_->plugins().failures())
        EXPECT_NE(failure.reason.find("-30900"), std::string::npos) << failure.reason;
    }
  }
}

TEST_F(ModulePlugins, OtherRequestsAnswerZeroAndKeepNoSuites) {
  Start();
  LoadedPlugin* core = Plugin("Tessela Core 2");
  ASSERT_NE(core, nullptr);
  // The list mixes requests a host really sends with an invented caller and an unsupported
  // selector; the module has to answer them alike, with no error.
  const std::pair<const char*, const char*> requests[] = {
      {"SP Access", "Unload"}, {"SP Interface", "Startup"}, {"Someone", "Do It"}, {"PS Photoshop", "Undo"}};
  for (const auto& [caller, selector] : requests)
    EXPECT_EQ(host_->plugins().CallAutomation(*core, caller, selector, nullptr), kNoErr) << caller << "/" << selector;
  // A suite acquired during a request and not released would show up here as a count above zero.
  EXPECT_EQ(host_->OutstandingSuites(), 0);
  EXPECT_EQ(StandInCalls(), 0);
}

TEST_F(ModulePlugins, RequestPathCallsBackOnceAndReturnsNoDescriptor) {
  Start();
  int context = 0;
  // One listing serves the three modules, because the key names the callback and its context but
  // not the module that is asked.
  ListLive(tessela::kPurposeCallback, reinterpret_cast<const void*>(&Collect), &context);
  for (const auto& m : kModules) {
    gDeliveries.clear();
    Descriptor request = Request(&context), result;
    // Starts as true so that the check below proves the play reported no result, rather than
    // finding an untouched initial value.
    bool hasResult = true;
    EXPECT_EQ(PlayAsPlugin(StringIDToTypeID(m.entries[0]), &request, result, &hasResult), kNoErr) << m.file;
    EXPECT_FALSE(hasResult) << m.file;
    ASSERT_EQ(gDeliveries.size(), 1u) << m.file;
    const Delivery& d = gDeliveries[0];
    // The callback finds its caller's context in the record's first field, so the module must have
    // put the requested pointer there before calling.
    EXPECT_EQ(d.callbackData, &context);
    EXPECT_EQ(d.record.kind, m.kind);
    EXPECT_GT(d.record.entryCount, 0);
    EXPECT_NE(d.record.identity, nullptr);
    EXPECT_NE(d.record.descriptions, nullptr);
    EXPECT_EQ(d.firstEntry, m.entries[0]);
  }
  // Varnex is never started on this path.
  EXPECT_EQ(StandInCalls(), 0);
  EXPECT_EQ(LiveDescriptors(), 0u);
}

TEST_F(ModulePlugins, RequestItemsOfAnotherLengthAreNotFollowed) {
  Start();
  int context = 0;
  // In each pair one item is not eight bytes long and the other is. The 16-byte address still
  // begins with the true pointer, so a reader that looked at the first eight bytes alone would
  // find a usable address.
  struct Case {
    size_t addressBytes, dataBytes;
  } cases[] = {{4, 8}, {8, 4}, {16, 8}, {0, 8}, {8, 0}};
  for (const auto& c : cases) {
    gDeliveries.clear();
    Descriptor request = Request(&context, c.addressBytes, c.dataBytes), result;
    EXPECT_EQ(PlayAsPlugin(StringIDToTypeID("Tessela Tint 2"), &request, result), kErrParm)
        << c.addressBytes << "/" << c.dataBytes;
    EXPECT_TRUE(gDeliveries.empty());
  }
  EXPECT_EQ(StandInCalls(), 0);
}

// The request path calls only a callback that Varnex lists as live, with the very
// context it listed; anything else is refused before the call. From outside, the
// host refuses the request before the module sees it.
TEST_F(ModulePlugins, RequestPathCallsNoAddressThatIsNotListedLive) {
  Start();
  int context = 0, otherContext = 0;
  // Two near misses for the first case: this one has the right callback and purpose but another
  // context, the next has the right address and context but the caller record's purpose. A lookup
  // that ignored any part of the key would accept one of them.
  ListLive(tessela::kPurposeCallback, reinterpret_cast<const void*>(&Collect), &otherContext);
  ListLive(tessela::kPurposeCallerRecord, reinterpret_cast<const void*>(&Collect), &context);
  Descriptor bogus;
  bogus.Put(StringIDToTypeID(tessela::protocol::kGetModuleDataKey), Value::Data({0xef, 0xbe, 0xad, 0xde, 0, 0, 0, 0}));
  bogus.Put(StringIDToTypeID(tessela::protocol::kCallbackDataKey), Value::Data(std::vector<uint8_t>(8, 0)));
  struct Case {
    const char* what;
    Descriptor request;
  } cases[] = {
      {"a real function that is not listed for this context", Request(&context)},
      {"an address nobody listed", std::move(bogus)},
  };
  for (const Case& c : cases) {
    gDeliveries.clear();
    Descriptor result;
    // Played as a plug-in, the request gets past the host, so kErrParm is the module's own
    // refusal.
    EXPECT_EQ(PlayAsPlugin(StringIDToTypeID("Tessela Core 2"), &c.request, result), kErrParm) << c.what;
    EXPECT_TRUE(gDeliveries.empty()) << c.what;

    // The same request from outside ends earlier, with the host's own code and a message that
    // names the offending key.
    EXPECT_EQ(PlayModule("Tessela Core 2", &c.request, result), kBadParameter) << c.what;
    std::string message;
    result.GetString(C("Msge"), message);
    EXPECT_NE(message.find("\"GetModuleData\""), std::string::npos) << message;
    EXPECT_TRUE(gDeliveries.empty()) << c.what;
  }
  EXPECT_EQ(StandInCalls(), 0);
}

TEST_F(ModulePlugins, StartWithoutDescriptorMakesOneAndFreesIt) {
  Start();
  // The option is passed through to Varnex and not interpreted by the module, so the three values
  // must give the same call apart from the option itself.
  for (int32_t option : {kDialogDisplay, kDialogSilent, kDialogDontDisplay}) {
    const int before = StandInCalls();
    Descriptor result;
    bool hasResult = false;
    EXPECT_EQ(PlayModule("Tessela Core 2", nullptr, result, &hasResult, option), kNoErr);
    ASSERT_EQ(StandInCalls(), before + 1);
    const Descriptor call = StandInCall(before + 1);
    EXPECT_EQ(Long(call, stub::kKeyCount), 2);  // only 'TSMd' and 'TSDt'
    EXPECT_EQ(Text(call, stub::kModuleName), "Tessela Core 2");
    // The module data is the address of the caller's record, not the record itself, hence eight
    // bytes.
    EXPECT_EQ(Long(call, stub::kDataLength), 8);
    EXPECT_EQ(Long(call, stub::kDialogOption), option);  // the caller's option passed on
    EXPECT_EQ(Long(call, stub::kKind), 10);
    bool contextKept = false;
    // A missing key fails this check just as a false value does, because GetBoolean then returns
    // false.
    EXPECT_TRUE(call.GetBoolean(stub::kContextKept, contextKept) && contextKept);
    // Varnex's answer is the module's answer.
    EXPECT_TRUE(hasResult);
    EXPECT_EQ(Text(result, C("Echo")), "stand-in");
    EXPECT_EQ(LiveDescriptors(), 0u);
  }
}

TEST_F(ModulePlugins, StartWithRecordedDescriptorAddsNameAndRecord) {
  Start();
  Descriptor recorded, result;
  recorded.Put(stub::kMergeFlag, Value::Boolean(true));
  // A recorded step may carry a name from another run. The module must overwrite it: two keys go
  // in, three arrive, and the name is the module's own.
  recorded.Put(tessela::protocol::kKeyModuleName, Value::String("stale name"));
  EXPECT_EQ(PlayModule("Tessela Tint 2", &recorded, result), kNoErr);
  const Descriptor call = StandInCall(1);
  EXPECT_EQ(Long(call, stub::kKeyCount), 3);  // 'TSFl', 'TSMd' replaced, 'TSDt' added
  bool merge = false;
  EXPECT_TRUE(call.GetBoolean(stub::kMergeFlag, merge) && merge);
  EXPECT_EQ(Text(call, stub::kModuleName), "Tessela Tint 2");
  EXPECT_EQ(Long(call, stub::kDataLength), 8);
  EXPECT_EQ(Long(call, stub::kKind), 20);
  EXPECT_EQ(LiveDescriptors(), 0u);
}

TEST_F(ModulePlugins, VarnexTakesTheCallerRecordOnlyFromExactlyEightBytesListedLive) {
  Start();
  tessela::protocol::ModuleRecord record{};
  record.kind = 20;
  int mark = 0;
  const TypeID varnexEvent = StringIDToTypeID(tessela::protocol::kVarnexEventID);
  // The order matters for the last check, which reads the kind from the final call and so needs
  // the accepted case at the end.
  struct Case {
    size_t bytes;
    bool listed;
  } cases[] = {{0, true}, {4, true}, {16, true}, {8, false}, {8, true}};
  for (const Case& c : cases) {
    // An accepted record has this field overwritten with the run context, so it is set again
    // before each case; the check at the end of the loop compares against it.
    record.callbackData = &mark;
    if (c.listed) ListLive(tessela::kPurposeCallerRecord, &record, nullptr);
    Descriptor args, result;
    if (c.bytes > 0) {
      std::vector<uint8_t> data = Address(&record);
      data.resize(c.bytes);
      args.Put(tessela::protocol::kKeyModuleData, Value::Data(data));
    }
    ASSERT_EQ(PlayAsPlugin(varnexEvent, &args, result), kNoErr);
    // Without this the listing of the 16-byte case would still stand when the unlisted 8-byte case
    // runs, and that record would be taken.
    host_->registry().Erase(tessela::LiveAddressKey(tessela::kPurposeCallerRecord, &record, nullptr));
    const bool taken = c.bytes == 8 && c.listed;
    const Descriptor call = StandInCall(StandInCalls());
    EXPECT_EQ(Long(call, stub::kDataLength), c.bytes == 0 ? -1 : static_cast<int32_t>(c.bytes));
    EXPECT_EQ(call.Has(stub::kKind), taken) << c.bytes << (c.listed ? " listed" : "");
    // Only a record that was taken gets the run context in its first field.
    EXPECT_EQ(record.callbackData == &mark, !taken) << c.bytes << (c.listed ? " listed" : "");
  }
  EXPECT_EQ(Long(StandInCall(StandInCalls()), stub::kKind), 20);
}

// The addresses handed between the plug-ins are listed only while they are valid:
// nothing is left listed after a start, its requests, or a failure.
TEST_F(ModulePlugins, NoAddressStaysListedAfterTheExchange) {
  Start();
  Descriptor instructions;
  instructions.Put(stub::kRequestOthers, Value::Boolean(true));
  Instruct(instructions);
  Descriptor result;
  ASSERT_EQ(PlayModule("Tessela Core 2", nullptr, result), kNoErr);
  const Descriptor call = StandInCall(StandInCalls());
  bool contextKept = false;
  EXPECT_TRUE(call.GetBoolean(stub::kContextKept, contextKept) && contextKept);
  EXPECT_EQ(Text(call, stub::kAnswers), "20|30");
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(LiveEntries().empty()) << LiveEntries().front();

  Descriptor fail;
  fail.Put(stub::kAnswer, Value::Integer(2));
  Instruct(fail);
  EXPECT_NE(PlayModule("Tessela Tint 2", nullptr, result), kNoErr);
  EXPECT_TRUE(LiveEntries().empty()) << LiveEntries().front();
}

TEST_F(ModulePlugins, TheRecordCarriesReadableData) {
  Start();
  // Starting the modules in table order is what makes call 1 Core's and call 3 Acuity's below.
  for (const auto& m : kModules) {
    Descriptor result;
    ASSERT_EQ(PlayModule(m.entries[0], nullptr, result), kNoErr) << m.file;
  }
  // Identity, entry table and sets as the stand-in read them through the stream
  // and the parser.
  const Descriptor core = StandInCall(1);
  const std::string identity = Text(core, stub::kIdentityLines);
  EXPECT_EQ(identity.substr(0, identity.find('|')), "Tessela Core 2");
  EXPECT_NE(identity.find("|https://corvane.example/tessela/core|Tessela/Help/Tessela Core 2.html|2.0.0"),
            std::string::npos)
      << identity;
  EXPECT_EQ(Text(core, stub::kEntryNames), "Tessela Core 2|Tessela Core 2");
  EXPECT_EQ(Text(core, stub::kSetNames), "Basic|Finish|Basic");
  const Descriptor acuity = StandInCall(3);
  EXPECT_EQ(Long(acuity, stub::kEntryCount), 7);
  // The one set that is marked refused in the data set is refused by the parser.
  const std::string sets = Text(acuity, stub::kSetNames);
  EXPECT_EQ(std::count(sets.begin(), sets.end(), '!'), 1) << sets;
  EXPECT_NE(sets.find("Output|!refused|Output"), std::string::npos) << sets;
}

TEST_F(ModulePlugins, TheThreeAcuityEntriesSendOneRecordUnderTheirOwnNames) {
  Start();
  std::set<std::string> names;
  // Each start adds its kind, entry count and the addresses of its tables as one string. Equal
  // strings collapse in the set, so a size of 1 means the three entries pass the same tables and
  // not mere copies.
  std::set<std::string> records;
  for (const auto& entry : kModules[2].entries) {
    Descriptor result;
    ASSERT_EQ(PlayModule(entry, nullptr, result), kNoErr) << entry;
    const Descriptor call = StandInCall(StandInCalls());
    names.insert(Text(call, stub::kModuleName));
    records.insert(std::to_string(Long(call, stub::kKind)) + " " + Text(call, stub::kIdentityAddress) + " " +
                   Text(call, stub::kEntriesAddress) + " " + std::to_string(Long(call, stub::kEntryCount)) + " " +
                   Text(call, stub::kDescriptionsAddress));
  }
  EXPECT_EQ(names, std::set<std::string>(kModules[2].entries.begin(), kModules[2].entries.end()));
  EXPECT_EQ(records.size(), 1u) << *records.begin();
}

TEST_F(ModulePlugins, VarnexAnswerDecidesTheResult) {
  Start();
  // Recording must be on before the first play, since the test counts the steps the host writes
  // down.
  host_->SetRecording(true);

  // Varnex hands back its parameters: the host records the step under the module.
  Descriptor result;
  ASSERT_EQ(PlayModule("Tessela Acuity Studio 2", nullptr, result), kNoErr);
  ASSERT_EQ(host_->RecordedSteps().size(), 1u);
  EXPECT_EQ(host_->RecordedSteps()[0].event, StringIDToTypeID("Tessela Acuity Studio 2"));
  EXPECT_EQ(Text(host_->RecordedSteps()[0].descriptor, C("Echo")), "stand-in");

  // No parameters back means the user cancelled; nothing is recorded.
  Descriptor none;
  none.Put(stub::kAnswer, Value::Integer(1));
  Instruct(none);
  EXPECT_EQ(PlayModule("Tessela Core 2", nullptr, result), kUserCanceled);

  // Varnex's error passes through unchanged.
  Descriptor fail;
  fail.Put(stub::kAnswer, Value::Integer(2));
  fail.Put(stub::kFailCode, Value::Integer(-1234));
  Instruct(fail);
  EXPECT_EQ(PlayModule("Tessela Core 2", nullptr, result), -1234);

  // Without Varnex installed, starting fails with the host's code.
  host_->FailEvent(StringIDToTypeID(tessela::protocol::kVarnexEventID), kUnknownEvent);
  EXPECT_EQ(PlayModule("Tessela Core 2", nullptr, result), kUnknownEvent);
  // Still the one step from the first play: neither the cancelled start nor the failed ones added
  // any.
  EXPECT_EQ(host_->RecordedSteps().size(), 1u);
  EXPECT_EQ(LiveDescriptors(), 0u);
}

TEST_F(ModulePlugins, AboutSendsIdentityAndPicturesToVarnex) {
  Start();
  for (const auto& m : kModules) {
    // The last entry is used so that Acuity is asked through Tessela Acuity Final 2, while the
    // identity it sends must still open with the family name.
    LoadedPlugin* plugin = Plugin(m.entries.back());
    ASSERT_NE(plugin, nullptr);
    const int before = StandInCalls();
    EXPECT_EQ(host_->plugins().CallAutomation(*plugin, "SP Interface", "About", nullptr), kNoErr);
    ASSERT_EQ(StandInCalls(), before + 1);
    const Descriptor call = StandInCall(before + 1);
    // The About box has to be shown, so the module asks for the dialog itself instead of passing
    // on a caller's option.
    EXPECT_EQ(Long(call, stub::kDialogOption), kDialogDisplay);
    EXPECT_EQ(Long(call, stub::kKeyCount), 3);
    EXPECT_GT(Long(call, stub::kAboutIdentity), 0);
    const std::string data = std::string(TESSELA_SOURCE_DIR) + "/tests/module-fixture/" + m.dataset + "/";
    EXPECT_EQ(Long(call, stub::kAboutPicture), static_cast<int32_t>(std::filesystem::file_size(data + "about.bmp")));
    EXPECT_EQ(Long(call, stub::kAboutAlternate),
              static_cast<int32_t>(std::filesystem::file_size(data + "about-alt.bmp")));
    // The identity block sent is whole: it reads to its end within its length.
    const std::string firstLine = Text(call, stub::kAboutFirstLine);
    EXPECT_EQ(firstLine, m.kind == 30 ? "Tessela Acuity 2" : m.entries[0]);
  }
  // The About play's result is not looked at.
  Descriptor fail;
  fail.Put(stub::kAnswer, Value::Integer(2));
  Instruct(fail);
  EXPECT_EQ(host_->plugins().CallAutomation(*Plugin("Tessela Core 2"), "SP Interface", "About", nullptr), kNoErr);
  EXPECT_EQ(LiveDescriptors(), 0u);
}

TEST_F(ModulePlugins, VarnexAsksEachOtherKindOnce) {
  Start();
  // Varnex skips the caller's own kind and any module whose event name is already loaded. With
  // caller kind 0, which matches no module, and Core and Acuity Source loaded, only 20 is left.
  struct Case {
    const char* started;
    int32_t callerKind;  // -1: the caller record's kind
    const char* loaded;
    const char* answers;
  } cases[] = {
      {"Tessela Core 2", -1, "", "20|30"},
      {"Tessela Tint 2", -1, "", "10|30"},
      {"Tessela Acuity Final 2", -1, "", "10|20"},
      {"Tessela Core 2", 0, "", "10|20|30"},
      {"Tessela Core 2", 0, "Tessela Tint 2", "10|30"},
      {"Tessela Core 2", 0, "Tessela Core 2|Tessela Acuity Source 2", "20"},
      // Only the event name counts: a loaded "Tessela Acuity Final 2" does not stop
      // the request to the family's first entry.
      {"Tessela Core 2", -1, "Tessela Acuity Final 2", "20|30"},
  };
  for (const auto& c : cases) {
    Descriptor instructions;
    instructions.Put(stub::kRequestOthers, Value::Boolean(true));
    if (c.callerKind >= 0) instructions.Put(stub::kCallerKind, Value::Integer(c.callerKind));
    instructions.Put(stub::kLoadedNames, Value::String(c.loaded));
    Instruct(instructions);
    Descriptor result;
    ASSERT_EQ(PlayModule(c.started, nullptr, result), kNoErr) << c.started;
    const Descriptor call = StandInCall(StandInCalls());
    EXPECT_EQ(Text(call, stub::kAnswers), c.answers) << c.started << " kind " << c.callerKind << " loaded " << c.loaded;
    bool carried = false;
    EXPECT_TRUE(call.GetBoolean(stub::kAnswerContexts, carried) && carried);
  }
  // A module that is not installed simply contributes nothing.
  host_->FailEvent(StringIDToTypeID("Tessela Tint 2"), kUnknownEvent);
  Descriptor instructions;
  instructions.Put(stub::kRequestOthers, Value::Boolean(true));
  instructions.Put(stub::kCallerKind, Value::Integer(0));
  Instruct(instructions);
  Descriptor result;
  ASSERT_EQ(PlayModule("Tessela Core 2", nullptr, result), kNoErr);
  EXPECT_EQ(Text(StandInCall(StandInCalls()), stub::kAnswers), "10|30");
  EXPECT_EQ(LiveDescriptors(), 0u);
}

TEST_F(ModulePlugins, MissingDescriptorSuiteIsReportedNotCrashed) {
  Start();
  // The suite fails to be acquired, so the module can build no descriptor. It must return that
  // error, leave Varnex unstarted and release whatever suites it did get.
  host_->FailSuite(kPSActionDescriptorSuite, kErrParm);
  Descriptor result;
  EXPECT_EQ(PlayModule("Tessela Core 2", nullptr, result), kErrParm);
  EXPECT_EQ(StandInCalls(), 0);
  EXPECT_EQ(host_->OutstandingSuites(), 0);
}

TEST_F(ModulePlugins, PropertyListsDescribeEveryEntry) {
  for (const auto& m : kModules) {
    const std::string path = kPluginDir + "/" + m.file;
    // The symbols are sorted first because their order in the file is of no interest. Exactly
    // these two may be visible; a further export fails the test.
    std::vector<std::string> exported = ExportedSymbols(path);
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{"PluginMain", "TesselaPropertyList"})) << m.file;

    const PropertyList list = ParsePropertyList(ReadPropertyListText(path));
    // Stops the test on a mismatch, because the loop below indexes the parsed entries by the
    // table's count.
    ASSERT_EQ(list.entries.size(), m.entries.size()) << m.file;
    for (size_t i = 0; i < m.entries.size(); ++i) {
      const PluginEntryInfo& e = list.entries[i];
      EXPECT_EQ(e.kind, kAutomationKind);
      EXPECT_EQ(e.name, m.entries[i] + "...");
      EXPECT_EQ(e.category, "CV " + std::to_string(m.kind));
      EXPECT_EQ(e.interfaceVersion, 0x00010000u);
      EXPECT_EQ(e.entryName, "PluginMain");
      // The numbers skip one after the first entry: Acuity's three entries get 16000, 16002 and
      // 16003.
      EXPECT_EQ(e.resourceID, i == 0 ? 16000 : 16001 + static_cast<int>(i));
      EXPECT_TRUE(e.hasTerminology);
      EXPECT_EQ(e.terminologyClass, C("TsLa"));
      EXPECT_EQ(e.terminologyEvent, C("null"));
      EXPECT_EQ(e.terminologyResource, 16000);
      // The scope is the entry name without the menu's dots, the same string from which PlayModule
      // makes the event ID.
      EXPECT_EQ(e.scope, m.entries[i]);
      // Acuity accepts any grayscale image, while Core and Tint want at least three true channels
      // when the mode is grayscale.
      EXPECT_EQ(e.enableExpression,
                m.kind == 30 ? "in(PSHOP_ImageMode, RGBMode, RGB48Mode, GrayScaleMode, Gray16Mode)"
                             : "in(PSHOP_ImageMode, RGBMode, RGB48Mode) || (in(PSHOP_ImageMode, GrayScaleMode, "
                               "Gray16Mode) && PSHOP_NumTrueChannels >= 3)");
    }
    ASSERT_EQ(list.terminologies.count(16000), 1u);
    // The dictionary is Varnex's: when Varnex's property list is there, the two agree.
    const std::string varnexList = std::string(TESSELA_SOURCE_DIR) + "/resources/varnex.pipl";
    if (std::filesystem::exists(varnexList)) {
      std::ifstream in(varnexList);
      const PropertyList varnex =
          ParsePropertyList(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      // Must stop the test here, since at(16000) below would throw if Varnex's list had no such
      // dictionary.
      ASSERT_EQ(varnex.terminologies.count(16000), 1u);
      const auto& ours = list.terminologies.at(16000).items;
      const auto& theirs = varnex.terminologies.at(16000).items;
      // The two dictionaries are compared by position, so equal lengths are required first, here
      // for the items and below for the tokens of each item; otherwise the index could run past
      // the shorter one.
      ASSERT_EQ(ours.size(), theirs.size()) << m.file;
      for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].what, theirs[i].what) << m.file << " item " << i;
        ASSERT_EQ(ours[i].tokens.size(), theirs[i].tokens.size()) << m.file << " item " << i;
        for (size_t t = 0; t < ours[i].tokens.size(); ++t) {
          EXPECT_EQ(ours[i].tokens[t].text, theirs[i].tokens[t].text) << m.file << " item " << i;
          EXPECT_EQ(ours[i].tokens[t].code, theirs[i].tokens[t].code) << m.file << " item " << i;
          EXPECT_EQ(ours[i].tokens[t].number, theirs[i].tokens[t].number) << m.file << " item " << i;
        }
      }
    }
  }
}

TEST_F(ModulePlugins, MenuOffersEachEntryWhereItsExpressionAllows) {
  // Varnex is left out on purpose of this check: the menu entries come from the modules' own
  // property lists and must appear without it.
  Start({}, false);
  std::vector<std::string> names;
  for (const MenuCommand& command : host_->plugins().Menu()) names.push_back(command.name);
  for (const auto& m : kModules)
    for (const auto& entry : m.entries)
      EXPECT_NE(std::find(names.begin(), names.end(), entry + "..."), names.end()) << entry;
}

}  // namespace
