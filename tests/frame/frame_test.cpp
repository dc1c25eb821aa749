// The entry frame against the real host: its basic suite, its fault injection, and
// plug-ins built on the frame loaded from their libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tessela/frame.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/hostapp/plugins.h"

namespace {

using namespace tessela;
using namespace tessela::hostapp;

constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>();
    host_->log = [this](const std::string& line) { log_.push_back(line); };
  }
  // The frame's entry state and suite table are not part of the fixture and outlive it. The suites
  // go back while host_ still exists, and then the entry is reset so that the next test does not
  // start with a pointer to a destroyed host.
  void TearDown() override {
    frame::ReleaseAll();
    frame::BeginEntry(nullptr, nullptr);
  }

  // Adds up how often the host has handed out each suite of the frame's table. The count is
  // cumulative and does not drop on release; OutstandingSuites tells what is still held.
  int TotalAcquisitions() const {
    int n = 0;
    for (int i = 0; i < frame::kSuiteCount; ++i)
      n += host_->SuiteAcquisitions(frame::SuiteRecord(static_cast<frame::SuiteIndex>(i)).name);
    return n;
  }

  void LoadProbes() {
    host_->plugins().LoadFolder(FRAME_PROBE_DIR);
    // Load failures are checked before the lookups, so a library that cannot be loaded shows the
    // host's reason instead of a bare null pointer.
    ASSERT_TRUE(host_->plugins().failures().empty())
        << host_->plugins().failures().front().name << ": " << host_->plugins().failures().front().reason;
    probeA_ = host_->plugins().FindByName("Frame Probe A");
    probeB_ = host_->plugins().FindByName("Frame Probe B");
    ASSERT_NE(probeA_, nullptr);
    ASSERT_NE(probeB_, nullptr);
  }

  // The probe's name doubles as the text of its event. The descriptor is taken by value because
  // Play gets a pointer to it, so the caller's copy stays as it was.
  SPErr PlayProbe(const std::string& probe, Descriptor args, Descriptor& result, bool* has = nullptr) {
    return host_->Play(StringIDToTypeID(probe), &args, kDialogSilent, result, has);
  }

  std::unique_ptr<Host> host_;
  std::vector<std::string> log_;
  LoadedPlugin* probeA_ = nullptr;
  LoadedPlugin* probeB_ = nullptr;
};

TEST_F(FrameTest, SuiteNeededWithoutBasicSuiteRaisesParm) {
  frame::BeginEntry(nullptr, nullptr);
  frame::HostSuite& record = frame::SuiteRecord(frame::kDescriptorSuite);
  try {
    // With no basic suite there is nothing to acquire from, so the frame must raise its own error
    // and leave the record empty.
    frame::GetSuite(record);
    FAIL() << "no error raised";
  } catch (const frame::HostError& e) {
    EXPECT_EQ(e.code(), kErrParm);
    EXPECT_FALSE(e.isOperationCode());
  }
  EXPECT_EQ(record.procs, nullptr);
  EXPECT_EQ(TotalAcquisitions(), 0);
}

TEST_F(FrameTest, FailedAcquisitionRecordsItsCodeAndIsRetried) {
  // A made-up code shows that the error carries what the host returned and not a general code of
  // the frame.
  const SPErr injected = C("Nope");
  frame::BeginEntry(host_->basicSuite(), nullptr);
  frame::HostSuite& record = frame::SuiteRecord(frame::kListSuite);
  host_->FailSuite(kPSActionListSuite, injected);
  try {
    frame::GetSuite(record);
    FAIL() << "no error raised";
  } catch (const frame::HostError& e) {
    EXPECT_EQ(e.code(), injected);
  }
  EXPECT_EQ(record.lastCode, injected);
  EXPECT_EQ(record.procs, nullptr);

  host_->ClearFaults();
  // The same record is asked again without a new BeginEntry: a failed acquisition must not be
  // remembered as final, and success has to clear lastCode.
  const void* procs = frame::GetSuite(record);
  EXPECT_NE(procs, nullptr);
  EXPECT_EQ(record.lastCode, 0);
  // The refused attempt is not counted, so the retry is the first acquisition.
  EXPECT_EQ(host_->SuiteAcquisitions(kPSActionListSuite), 1);
  frame::ReleaseAll();
  EXPECT_EQ(host_->OutstandingSuites(), 0);
}

TEST_F(FrameTest, SuiteTheHostDoesNotServeKeepsTheHostsCode) {
  frame::BeginEntry(host_->basicSuite(), nullptr);
  frame::HostSuite& record = frame::SuiteRecord(frame::kResourceSuite);
  EXPECT_THROW(frame::GetSuite(record), frame::HostError);
  EXPECT_EQ(record.lastCode, kSuiteNotFound);
}

TEST_F(FrameTest, TwoUsesAcquireOnceAndReleaseEmptiesTheTable) {
  frame::BeginEntry(host_->basicSuite(), nullptr);
  const void* first = &frame::Descriptors();
  const void* second = &frame::Descriptors();
  frame::References();
  EXPECT_EQ(first, second);
  EXPECT_EQ(host_->SuiteAcquisitions(kPSActionDescriptorSuite), 1);
  // The two outstanding suites are the descriptor suite, asked for twice but acquired once, and
  // the reference suite.
  EXPECT_EQ(host_->OutstandingSuites(), 2);
  frame::ReleaseAll();
  for (int i = 0; i < frame::kSuiteCount; ++i)
    EXPECT_EQ(frame::SuiteRecord(static_cast<frame::SuiteIndex>(i)).procs, nullptr) << i;
  EXPECT_EQ(host_->OutstandingSuites(), 0);
  // The next call starts empty and acquires afresh.
  frame::Descriptors();
  EXPECT_EQ(host_->SuiteAcquisitions(kPSActionDescriptorSuite), 2);
}

TEST_F(FrameTest, UnhandledRequestReturnsZeroAndAcquiresNothing) {
  LoadProbes();
  // The pairs include a right caller with a wrong selector and the reverse, so a probe that
  // checked only one of the two would be caught.
  const std::pair<const char*, const char*> requests[] = {
      {"SP Interface", "About"}, {"PS Photoshop", "Undo It"}, {"Other", "Do It"}, {"", ""}};
  for (const auto& [caller, selector] : requests) {
    // Comparing with the count before the call leaves out whatever was acquired earlier.
    const int before = TotalAcquisitions();
    EXPECT_EQ(host_->plugins().CallAutomation(*probeA_, caller, selector, nullptr), 0)
        << caller << "/" << selector;
    EXPECT_EQ(TotalAcquisitions(), before) << caller << "/" << selector;
    EXPECT_EQ(host_->OutstandingSuites(), 0);
  }
}

TEST_F(FrameTest, PlugInAskedForASuiteWithoutBasicSuiteAnswersParm) {
  LoadProbes();
  // Value initialisation leaves the basic suite pointer null. The entry is called directly because
  // the message has to reach the probe in just this state.
  PSActionsPlugInMessage message{};
  message.d.checkWord = kSPMagicCheckWord;
  message.d.self = probeA_->ref();
  EXPECT_EQ(probeA_->automationEntry()("Probe", "Need Suite", &message), kErrParm);
  EXPECT_EQ(TotalAcquisitions(), 0);
}

TEST_F(FrameTest, PlugInUsingASuiteTwiceAcquiresItOnceAndReleasesIt) {
  LoadProbes();
  Descriptor args, result;
  // Action 1 asks for the descriptor suite twice more after the probe's own first use, so a count
  // of one below means that the table was reused.
  args.Put(C("actn"), Value::Integer(1));
  ASSERT_EQ(PlayProbe("Frame Probe A", args, result), 0);
  bool same = false;
  int32_t held = -1;
  EXPECT_TRUE(result.GetBoolean(C("same"), same) && same);
  EXPECT_TRUE(result.GetInteger(C("acqd"), held));
  EXPECT_EQ(held, 1);  // only the descriptor suite, once
  EXPECT_EQ(host_->SuiteAcquisitions(kPSActionDescriptorSuite), 1);
  EXPECT_EQ(host_->OutstandingSuites(), 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(FrameTest, TwoPlugInsLoadedTogetherKeepSeparateFrameState) {
  LoadProbes();
  Descriptor args, result;
  // Action 2 makes A play B while A is still inside its own call. B then runs a whole entry and
  // release of its own, and A reports afterwards whether its state survived.
  args.Put(C("actn"), Value::Integer(2));
  args.Put(C("othr"), Value::String("Frame Probe B"));
  ASSERT_EQ(PlayProbe("Frame Probe A", args, result), 0);
  // The preset -1 differs from the expected 0, so a missing key cannot pass as success.
  int32_t nested = -1;
  bool self = false, kept = false;
  std::string otherName;
  EXPECT_TRUE(result.GetInteger(C("nest"), nested));
  EXPECT_EQ(nested, 0);
  EXPECT_TRUE(result.GetString(C("othN"), otherName));
  EXPECT_EQ(otherName, "Frame Probe B");
  // B's entry and release steps did not touch A's entry state and suite table.
  EXPECT_TRUE(result.GetBoolean(C("self"), self) && self);
  EXPECT_TRUE(result.GetBoolean(C("kept"), kept) && kept);
  EXPECT_EQ(host_->OutstandingSuites(), 0);
}

// The file rules for outside steps hold for the program's own plays only: a save a
// plug-in plays during its call is its own business.
TEST_F(FrameTest, FileRulesForOutsideStepsLeaveAPlugInsOwnPlaysAlone) {
  LoadProbes();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tessela-frame-file-steps";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "doc.png").string();
  DocState state;
  state.width = state.height = 4;
  state.mode = ColorMode::RGB;
  state.depth = 8;
  Layer background;
  background.id = 1;
  background.name = "Background";
  background.background = true;
  background.pixels = MakeShared(Raster(4, 4, 3, 8));
  state.layers.push_back(std::move(background));
  WriteImageFile(file, state, nullptr, {});
  OpenDocumentFile(host_->documents(), file);
  // The file's write time is the evidence for both outcomes: unchanged after a refused save, newer
  // after one that went through.
  const auto written = std::filesystem::last_write_time(file);

  FileStepPolicy policy;
  policy.restricted = true;
  policy.readable = {file};  // the input: opened, never written
  host_->SetFileStepPolicy(policy);
  Descriptor none, result;
  EXPECT_NE(host_->Play(C("save"), &none, kDialogSilent, result), 0);
  std::string message;
  result.GetString(C("Msge"), message);
  EXPECT_NE(message.find("may not replace the input"), std::string::npos) << message;
  EXPECT_EQ(std::filesystem::last_write_time(file), written);

  // Moving the time back an hour makes a rewrite visible even if it falls within the same clock
  // step as the first write.
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  Descriptor args;
  args.Put(C("actn"), Value::Integer(2));
  // The probe turns this text into an event ID, so here it plays the host's save instead of the
  // other probe. The 'actn' key it sends along is meant for a probe.
  args.Put(C("othr"), Value::String("save"));
  ASSERT_EQ(PlayProbe("Frame Probe A", args, result), 0);
  int32_t nested = -1;
  EXPECT_TRUE(result.GetInteger(C("nest"), nested));
  EXPECT_EQ(nested, 0);
  EXPECT_GT(std::filesystem::last_write_time(file), written - std::chrono::hours(1));

  // The rule follows the top-level play's origin: the same save as a plug-in's play
  // is not an outside step.
  std::filesystem::last_write_time(file, written - std::chrono::hours(1));
  EXPECT_EQ(host_->Play(C("save"), &none, kDialogSilent, result, nullptr, PlayOrigin::Plugin), 0);
  EXPECT_GT(std::filesystem::last_write_time(file), written - std::chrono::hours(1));
  std::filesystem::remove_all(dir);
}

// Whatever a plug-in's body throws becomes the call's code at the entry; nothing
// crosses into the host.
TEST_F(FrameTest, ExceptionsInsideAPlugInBecomeTheCallsCode) {
  LoadProbes();
  // The expected codes follow the entry wrapper: std::bad_alloc becomes the memory code, a host
  // error keeps its own, and other exceptions, even a thrown int, become 'Parm'.
  struct Case {
    const char* what;
    int32_t action;
    SPErr expected;
  } cases[] = {
      {"standard exception", 7, kErrParm},
      {"out of memory", 8, kMemFullErr},
      {"not an exception class", 9, kErrParm},
      {"host error", 10, -1234},
  };
  for (const Case& c : cases) {
    Descriptor args, result;
    args.Put(C("actn"), Value::Integer(c.action));
    // Of these four actions only 10 reads 'code'; it is passed each time to keep the cases alike.
    args.Put(C("code"), Value::Integer(-1234));
    EXPECT_EQ(PlayProbe("Frame Probe A", args, result), c.expected) << c.what;
    // The probe has acquired the descriptor suite before it throws, so zero here shows that the
    // release step also runs on the way out of an exception.
    EXPECT_EQ(host_->OutstandingSuites(), 0) << c.what;
  }
}

// A call without a message is refused with 'Parm' by every automation plug-in, and
// a start without a filter record with kParamErr by every filter, the shipped ones
// and those built on the frame for tests alike.
TEST_F(FrameTest, EveryPlugInRefusesACallWithoutAMessageTheSameWay) {
  LoadProbes();
  host_->plugins().LoadFolder(TESSELA_PLUGIN_DIR);
  // The counters guard against a loop that passes because few or no plug-ins were loaded.
  int automation = 0, filters = 0;
  for (const auto& plugin : host_->plugins().plugins()) {
    SCOPED_TRACE(plugin->displayName());
    if (plugin->isFilter()) {
      // A filter answers through this pointer and not by a return value. The preset 1234 shows
      // whether it wrote anything.
      int16_t result = 1234;
      intptr_t data = 0;
      plugin->filterEntry()(filterSelectorStart, nullptr, &data, &result);
      EXPECT_EQ(result, kParamErr);
      ++filters;
    } else {
      EXPECT_EQ(plugin->automationEntry()("PS Photoshop", "Do It", nullptr), kErrParm);
      ++automation;
    }
  }
  // Varnex, the three modules' five entries, the processor, the curves helper, two probes.
  EXPECT_GE(automation, 10);
  EXPECT_GE(filters, 2);  // the histogram filter and the preview helper
}

}  // namespace
