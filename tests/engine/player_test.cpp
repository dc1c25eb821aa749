// Playing parsed effects on the real host: what reaches the host, step numbering,
// failures and cancelling, and the re-selection after a duplicate is closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/action_player.h"
#include "engine_fixture.h"
#include "tessela/hostapp/document_set.h"

namespace enginetest {
namespace {

using namespace varnex;
using ::testing::ElementsAre;

// The parameter type accepts just literals of four characters plus the terminating zero; a code of
// another length does not compile.
constexpr TypeID Code(const char (&c)[5]) { return TS_FOURCC(c[0], c[1], c[2], c[3]); }

// The enabled line is written for a disabled command only, so the usual case also tests that
// commands are enabled by default.
std::string MakeLayer(const std::string& name, bool enabled = true) {
  return std::string("    command \"make\" {\n") + (enabled ? "" : "      enabled false\n") +
         "      descriptor \"\" 'Mk  ' {\n"
         "        'null' obj { Clss 'Lyr ' }\n"
         "        'Usng' Objc \"\" 'Lyr ' { 'Nm  ' TEXT \"" + name + "\" }\n"
         "      }\n"
         "    }\n";
}

// A blur adds no layer, so the tests see it through recorded events, the history or a forced
// failure, not through layer names.
const char* kBlurCommand =
    "    command \"gaussianBlur\" {\n"
    "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' 1.5 }\n"
    "    }\n";

// One set with a single effect, which is what Only relies on when it takes the first one.
std::string Effect(const std::string& name, const std::string& commands) {
  return "set \"Test\" {\n  effect \"" + name + "\" {\n" + commands + "  }\n}\n";
}

class Player : public HostTest {
 protected:
  void SetUp() override { document_ = &NewDocument(*host_, {}); }
  // The reference points into the file, so the parsed file has to be kept while the effect plays.
  const ActionSet& Only(const ActionFile& file) { return *file.effects.Get(0); }
  hostapp::Document* document_ = nullptr;
};

TEST_F(Player, DisabledCommandsAreSkippedButCountInTheStepNumbers) {
  auto file = ParseSet(Effect("Five", MakeLayer("c1") + MakeLayer("c2", false) + MakeLayer("c3") + kBlurCommand +
                                          MakeLayer("c5")));
  // The blur is the third command to run but the fourth in the effect: c1 is 1, the disabled c2 is
  // 2, c3 is 3 and the blur 4. The failure ends the play, so c5 never appears.
  host_->FailEvent(Code("GsnB"), hostapp::kNotAvailableErr);
  LogCapture log;
  ActionPlayer player;
  EXPECT_EQ(player.PlayEffect(Only(*file)), hostapp::kNotAvailableErr);
  EXPECT_THAT(LayerNames(*document_), ElementsAre("Background", "c1", "c3"));
  ASSERT_FALSE(log.errors.empty());
  EXPECT_EQ(log.errors.back(), "Step 4 of 5 returned " + std::to_string(hostapp::kNotAvailableErr));
  // The host's own message about the failure comes first.
  EXPECT_GE(log.errors.size(), 2u);
}

TEST_F(Player, AllEnabledCommandsPlayInOrder) {
  auto file = ParseSet(Effect("Three", MakeLayer("a") + kBlurCommand + MakeLayer("b")));
  ActionPlayer player;
  EXPECT_EQ(player.PlayEffect(Only(*file)), 0);
  EXPECT_THAT(LayerNames(*document_), ElementsAre("Background", "a", "b"));
  // The blur ran on "a", the target at that moment, as one history state of its own.
  EXPECT_GE(document_->history().size(), 4u);
}

TEST_F(Player, UnsupportedDataFailsWithCodeOneBeforeTheHostSeesTheCommand) {
  // Both bad commands also carry a valid radius, so the list of doubles or the alias is the one
  // thing that can make them fail.
  const std::string listOfDoubles =
      "    command \"gaussianBlur\" {\n"
      "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' 1 'Lst ' VlLs { doub 1.5 } }\n"
      "    }\n";
  const std::string aliasItem =
      "    command \"gaussianBlur\" {\n"
      "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' 1 'In  ' alis \"0a0b\" }\n"
      "    }\n";
  for (const std::string& command : {listOfDoubles, aliasItem}) {
    auto file = ParseSet(Effect("Bad", MakeLayer("before") + command + MakeLayer("after")));
    // Any play of the event would end with this code instead.
    host_->FailEvent(Code("GsnB"), -4242);
    host_->SetRecording(true);
    // Both passes use the same host, so the steps of the first must be cleared for the count of 1
    // to hold in the second.
    host_->ClearRecordedSteps();
    LogCapture log;
    ActionPlayer player;
    EXPECT_EQ(player.PlayEffect(Only(*file)), 1);
    EXPECT_EQ(host_->RecordedSteps().size(), 1u);  // only the first command was played
    EXPECT_EQ(log.errors.back(), "Step 2 of 3 returned 1");
  }
}

TEST_F(Player, FourCharacterKeysAreCodesAndLongerKeysAreStringIDs) {
  EXPECT_EQ(ToTypeID("Nm  "), Code("Nm  "));
  EXPECT_EQ(ToTypeID("T   "), Code("T   "));
  // With signed chars 0xFF would be -1 and spread over the upper bits when combined. The escape
  // \x01 ends before the z, which is no hex digit, so the key has exactly four bytes.
  EXPECT_EQ(ToTypeID("\xff\x01zz"), 0xFF017A7Au);  // bytes taken unsigned
  EXPECT_EQ(ToTypeID("gaussianBlur"), hostapp::StringIDToTypeID("gaussianBlur"));
  EXPECT_EQ(ToTypeID("interfacePrefs"), hostapp::StringIDToTypeID("interfacePrefs"));
  // Three characters are a string ID too, not a short code.
  EXPECT_EQ(ToTypeID("abc"), hostapp::StringIDToTypeID("abc"));

  // What the host receives: a descriptor built from both kinds of keys.
  auto file = ParseSet(Effect("Keys",
                              "    command \"gaussianBlur\" {\n"
                              "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' 2 \"interfacePrefs\" bool true }\n"
                              "    }\n"));
  host_->SetRecording(true);
  ActionPlayer player;
  player.PlayEffect(Only(*file));
  // Indexing the recorded steps needs one to exist, so the test stops here if the play never
  // reached the host.
  ASSERT_EQ(host_->RecordedSteps().size(), 1u);
  const hostapp::RecordedStep& step = host_->RecordedSteps()[0];
  EXPECT_EQ(step.event, Code("GsnB"));
  double radius = 0;
  TypeID unit = 0;
  EXPECT_TRUE(step.descriptor.GetUnitFloat(Code("Rds "), unit, radius));
  EXPECT_EQ(radius, 2);
  bool flag = false;
  EXPECT_TRUE(step.descriptor.GetBoolean(hostapp::StringIDToTypeID("interfacePrefs"), flag));
  EXPECT_TRUE(flag);
}

TEST_F(Player, ACancelFlagStopsBeforeTheNextCommand) {
  auto file = ParseSet(Effect("Two", MakeLayer("a") + MakeLayer("b")));
  bool cancel = true;
  LogCapture log;
  ActionPlayer player;
  // The flag is already set at the start and is read before the first command, so not even layer a
  // is made.
  EXPECT_EQ(player.PlayEffect(Only(*file), &cancel), 1);
  EXPECT_THAT(LayerNames(*document_), ElementsAre("Background"));
  // Unsupported data also returns 1, but it logs a step line; a cancel logs no error.
  EXPECT_TRUE(log.errors.empty());

  // A callback that cancels after the first command.
  struct Count {
    int calls = 0;
  } count;
  // The callback is asked before each command. The first call gives 1 > 1, false, and a is made;
  // the second gives 2 > 1, true, and the play ends before b. The lambda captures nothing, so its
  // counter comes in through the data pointer.
  auto afterOne = [](void* data) { return ++static_cast<Count*>(data)->calls > 1; };
  EXPECT_EQ(player.PlayEffect(Only(*file), afterOne, &count), 1);
  EXPECT_THAT(LayerNames(*document_), ElementsAre("Background", "a"));
}

TEST_F(Player, ASuiteTheHostCannotGiveIsRaisedPastThePlayer) {
  auto file = ParseSet(Effect("List",
                              "    command \"gaussianBlur\" {\n"
                              "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' 1 'Lst ' VlLs { long 3 } }\n"
                              "    }\n"));
  // The list of integers is valid data, unlike the doubles above, so the player does ask for the
  // list suite and meets the failure there.
  host_->FailSuite(kPSActionListSuite, -4321);
  ActionPlayer player;
  try {
    player.PlayEffect(Only(*file));
    // A normal return, whatever its code, is wrong here: a missing suite must arrive as a
    // HostError and not as a step result.
    ADD_FAILURE() << "no failure raised";
  } catch (const tessela::frame::HostError& e) {
    EXPECT_EQ(e.code(), -4321);
    EXPECT_FALSE(e.isOperationCode());
  }
}

// An effect that duplicates the document, works on the copy and closes it.
std::string DuplicateAndClose() {
  // The blur between the two commands shows that the copy is worked on before it is closed.
  return "    command \"duplicate\" {\n"
         "      descriptor \"\" 'Dplc' { 'null' obj { Enmr 'Dcmn' 'Ordn' 'Frst' } }\n"
         "    }\n" +
         std::string(kBlurCommand) +
         "    command \"close\" {\n"
         "      descriptor \"\" 'Cls ' { 'Svng' enum 'YsN ' 'N   ' }\n"
         "    }\n";
}

TEST_F(Player, AfterACloseTheDocumentOfTheDuplicateIsSelectedAgainFromHost13) {
  for (int version : {12, 13, 14}) {
    // The version is set before the player is constructed, because processor() is checked before
    // any effect plays. The values 12, 13 and 14 lie below, at and above the limit.
    host_->settings().versionMajor = version;
    host_->SetRecording(true);
    host_->ClearRecordedSteps();
    auto file = ParseSet(Effect("Copy", DuplicateAndClose()));
    ActionPlayer player;
    EXPECT_EQ(player.processor() != nullptr, version >= 13) << version;
    ASSERT_EQ(player.PlayEffect(Only(*file)), 0) << version;
    std::vector<TypeID> events;
    for (const auto& step : host_->RecordedSteps()) events.push_back(step.event);
    if (version < 13) {
      EXPECT_THAT(events, ElementsAre(Code("Dplc"), Code("GsnB"), Code("Cls "))) << version;
      continue;
    }
    // The effect holds three commands; the fourth event, slct, is added by the player after the
    // close.
    ASSERT_THAT(events, ElementsAre(Code("Dplc"), Code("GsnB"), Code("Cls "), Code("slct"))) << version;
    const hostapp::Reference* target = host_->RecordedSteps().back().descriptor.GetReference(Code("null"));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Elements().size(), 1u);
    EXPECT_EQ(target->Front().form, formIdentifier);
    EXPECT_EQ(target->Front().desiredClass, Code("Dcmn"));
    // The selection names the original document by its id, not the closed copy, and so does not
    // depend on the order of the open documents.
    EXPECT_EQ(target->Front().identifier, document_->id());
    EXPECT_EQ(host_->documents().Active(), document_);
  }
}

}  // namespace
}  // namespace enginetest
