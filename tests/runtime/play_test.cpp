// Playing events: built-in command dispatch with validation, failures as codes with a
// message, fault injection, the recorder; and Get with the application's properties.
#include <stdexcept>

#include "suite_fixture.h"
#include "tessela/hostapp/document_set.h"

namespace tessela::hostapp::testing {
namespace {

// Drives the host's Play and Get, both directly and through the plug-in suites, and checks the
// returned code together with the descriptor that comes back. Small commands are registered during
// static initialization; a play looks one up by its event, checks the arguments against the
// command's table and then runs it. On success the descriptor holds the command's output, on
// failure a message under 'Msge'. Recording, injected faults and application settings are state on
// the host, so the order of calls inside a test matters. The last part covers a command that plays
// itself and history suspended around a callback.
constexpr TypeID kEcho = C("TsEc");
constexpr TypeID kNest = C("TsNs");
constexpr TypeID kMessage = C("Msge");

// Echo: hands its arguments back; 'Fail' makes it fail as a command does, 'Thrw'
// with an unexpected exception.
void RunEcho(CommandContext& c) {
  // Both failure keys are tested before anything is written to the result, so a failing Echo
  // leaves none of its arguments behind.
  if (c.args.Has(C("Fail"))) throw HostFailure(C("Bad!"), "Test Echo: the key 'Fail' says so");
  if (c.args.Has(C("Thrw"))) throw std::runtime_error("unexpected state");
  for (const auto& [key, value] : c.args.Items()) c.result.Put(key, value.Clone());
  c.result.Put(C("Dlg "), Value::Integer(c.dialogOption));
}

// Nest: plays Echo from inside a command.
void RunNest(CommandContext& c) {
  // The inner play gets its own result, and only its code leaves this command. Nest therefore
  // succeeds even when Echo fails, and callers have to read 'Code' to learn how the inner play
  // went. The radius 2 lies within 0.1 to 250, so the expected code is 0.
  Descriptor args, result;
  args.Put(C("Rds "), Value::UnitFloat(C("#Pxl"), 2));
  SPErr code = c.host.Play(kEcho, &args, kDialogSilent, result);
  c.result.Put(C("Code"), Value::Integer(code));
}

// Runs before the tests start. Because of the &&, Nest is registered only after Echo succeeded,
// and the flag is true only when both did. In Echo's table 'Rds ' is the one required key; the
// others are checked only when present, and type 0 accepts any type.
const bool registered =
    RegisterCommand({kEcho,
                     "Test Echo",
                     {{.key = C("Rds "), .type = typeUnitFloat, .required = true, .min = 0.1, .max = 250, .help = "radius"},
                      {.key = C("Nm  "), .type = typeChar},
                      {.key = C("Cnt "), .type = typeInteger, .min = 1, .max = 10},
                      {.key = C("Any "), .type = 0}},
                     RunEcho}) &&
    RegisterCommand({kNest, "Test Nest", {}, RunNest});

class PlayTest : public SuiteTest {
 protected:
  // Builds the smallest descriptor that Echo accepts, provided r is within 0.1 to 250. Tests start
  // from it and spoil one thing at a time, so a failure has a single cause.
  static Descriptor Radius(double r) {
    Descriptor d;
    d.Put(C("Rds "), Value::UnitFloat(C("#Pxl"), r));
    return d;
  }
  // The outcome of GetString is ignored on purpose: this is also used to build failure texts,
  // where a missing message must not stop the test.
  static std::string Message(const Descriptor& d) {
    std::string m;
    d.GetString(kMessage, m);
    return m;
  }
};

TEST_F(PlayTest, CommandRunsWithItsArgumentsAndDialogOption) {
  // Reading the flag here separates a failed registration from a failed play, which would
  // otherwise show up as an unknown event.
  ASSERT_TRUE(registered);
  Descriptor args = Radius(3), result;
  args.Put(C("Nm  "), Value::String("x"));
  ASSERT_EQ(host_->Play(kEcho, &args, kDialogDisplay, result), 0) << Message(result);
  TypeID unit = 0;
  double r = 0;
  int32_t dialog = -1;
  EXPECT_TRUE(result.GetUnitFloat(C("Rds "), unit, r));
  EXPECT_EQ(r, 3);
  EXPECT_TRUE(result.GetInteger(C("Dlg "), dialog));
  EXPECT_EQ(dialog, kDialogDisplay);
}

TEST_F(PlayTest, BadArgumentsFailWithACodeAndAMessageNamingCommandAndKey) {
  struct Case {
    const char* what;
    Descriptor args;
    SPErr code;
    std::string inMessage;
  };
  Descriptor missing;
  Descriptor wrongType;
  // The number 3 would be in range; a plain float in place of a unit float makes this a type
  // error, so the expected code is kWrongType and not kParamErr.
  wrongType.Put(C("Rds "), Value::Float(3));
  Descriptor tooLarge = Radius(300);
  Descriptor tooSmall = Radius(0.01);
  // NaN compares false with everything, so a test written as "below min or above max" would let it
  // through. This case pins down that it is refused as out of range.
  Descriptor nan = Radius(std::numeric_limits<double>::quiet_NaN());
  Descriptor badOptional = Radius(3);
  // One above the maximum of 10: an optional key may be left out, but once present it is checked
  // like a required one.
  badOptional.Put(C("Cnt "), Value::Integer(11));
  Descriptor optionalType = Radius(3);
  optionalType.Put(C("Nm  "), Value::Integer(1));
  // The fragments are parts of the full message. "(radius)" matches the help text in Echo's table,
  // while 'Cnt ' and 'Nm  ' have none there and are still expected to read "(count)" and "(name)".
  const Case cases[] = {
      {"missing", missing, kNoSuchKey, "'Rds ' (radius) is missing"},
      {"wrong type", wrongType, kWrongType, "must be unit float, not float"},
      {"too large", tooLarge, kParamErr, "300 is outside 0.1 to 250"},
      {"too small", tooSmall, kParamErr, "0.01 is outside"},
      {"not a number", nan, kParamErr, "is outside"},
      {"optional out of range", badOptional, kParamErr, "'Cnt ' (count) = 11"},
      {"optional of another type", optionalType, kWrongType, "'Nm  ' (name) must be text"},
  };
  for (const Case& c : cases) {
    // A fresh result for each case keeps a message from the previous case from satisfying the
    // searches below.
    Descriptor result;
    EXPECT_EQ(host_->Play(kEcho, &c.args, kDialogSilent, result), c.code) << c.what;
    EXPECT_NE(Message(result).find("Test Echo"), std::string::npos) << c.what << ": " << Message(result);
    EXPECT_NE(Message(result).find(c.inMessage), std::string::npos) << c.what << ": " << Message(result);
  }
  // Any type is taken where the table says so.
  Descriptor any = Radius(3), result;
  any.Put(C("Any "), Value::ListOf(List()));
  EXPECT_EQ(host_->Play(kEcho, &any, kDialogSilent, result), 0);
}

TEST_F(PlayTest, FailuresInsideACommandBecomeCodesWithMessages) {
  Descriptor args = Radius(3), result;
  args.Put(C("Fail"), Value::Boolean(true));
  // The four-character code itself serves as the error number; the cast brings it to the type Play
  // returns.
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), static_cast<SPErr>(C("Bad!")));
  EXPECT_EQ(Message(result), "Test Echo: the key 'Fail' says so");
  EXPECT_FALSE(result.Has(C("Rds ")));

  Descriptor thrower = Radius(3);
  thrower.Put(C("Thrw"), Value::Boolean(true));
  // A HostFailure keeps its own code and text, as above. Another exception has no code, so it
  // becomes kHostInternalError and its text gets the command's name in front.
  EXPECT_EQ(host_->Play(kEcho, &thrower, kDialogSilent, result), kHostInternalError);
  EXPECT_EQ(Message(result), "Test Echo: unexpected state");
}

TEST_F(PlayTest, UnknownEventFailsNamingTheEvent) {
  Descriptor result;
  EXPECT_EQ(host_->Play(C("Zzzz"), nullptr, kDialogSilent, result), kUnknownEvent);
  EXPECT_NE(Message(result).find("'Zzzz'"), std::string::npos) << Message(result);
  // An ID made from a string appears in the message in double quotes, a four-character one in
  // single quotes.
  EXPECT_EQ(host_->Play(StringIDToTypeID("noSuchEventAnywhere"), nullptr, kDialogSilent, result),
            kUnknownEvent);
  EXPECT_NE(Message(result).find("\"noSuchEventAnywhere\""), std::string::npos) << Message(result);
}

TEST_F(PlayTest, InjectedFaultsApplyBeforeDispatchAndRunOut) {
  Descriptor args = Radius(3), result;
  // The arguments are valid, so kUserCanceled can come only from the fault. A count of 2 spoils
  // two plays, and the third runs normally.
  host_->FailEvent(kEcho, kUserCanceled, 2);
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), kUserCanceled);
  EXPECT_TRUE(result.Has(kMessage));
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), kUserCanceled);
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), 0);

  // A negative count does not run out: the fault still applies on the third play and stays until
  // ClearFaults.
  host_->FailEvent(kEcho, -1, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), -1);
  // An unknown event fails with the injected code too: the fault comes first.
  host_->FailEvent(C("Zzzz"), 7);
  EXPECT_EQ(host_->Play(C("Zzzz"), nullptr, kDialogSilent, result), 7);
  host_->ClearFaults();
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), 0);
}

TEST_F(PlayTest, PlayThroughTheSuiteHandsBackResultOrMessage) {
  PIActionDescriptor args = NewDescriptor();
  d_->PutUnitFloat(args, C("Rds "), C("#Pxl"), 4);
  PIActionDescriptor result = nullptr;
  // The caller owns the descriptor it receives and has to free it.
  ASSERT_EQ(control_->Play(&result, kEcho, args, kDialogSilent), 0);
  ASSERT_NE(result, nullptr);
  double r = 0;
  EXPECT_EQ(d_->GetUnitFloat(result, C("Rds "), nullptr, &r), 0);
  EXPECT_EQ(r, 4);
  d_->Free(result);

  d_->PutUnitFloat(args, C("Rds "), C("#Pxl"), 900);
  // 900 is above the maximum of 250. A failed command still hands back a descriptor, since the
  // message travels in it, so it must be freed just as after success.
  EXPECT_EQ(control_->Play(&result, kEcho, args, kDialogSilent), kParamErr);
  ASSERT_NE(result, nullptr);
  char text[256];
  EXPECT_EQ(d_->GetString(result, kMessage, text, sizeof text), 0);
  EXPECT_NE(std::string(text).find("Test Echo"), std::string::npos);
  d_->Free(result);

  // Bad arguments of the call itself.
  EXPECT_EQ(control_->Play(&result, kEcho, args, 3), kBadParameter);
  // Readable memory that the suite never handed out as a descriptor. The call must reject the
  // handle and set the result to null, leaving nothing to free.
  int storage[8] = {};
  EXPECT_EQ(control_->Play(&result, kEcho, reinterpret_cast<PIActionDescriptor>(storage), 2), kBadParameter);
  EXPECT_EQ(result, nullptr);
  // The arguments still hold the radius 900, so the range error is returned as usual; without a
  // result pointer just the message is lost.
  EXPECT_EQ(control_->Play(nullptr, kEcho, args, kDialogSilent), kParamErr);  // result not wanted
  d_->Free(args);
}

TEST_F(PlayTest, RecorderKeepsTopLevelPlaysThatSucceeded) {
  host_->SetRecording(true);
  Descriptor args = Radius(5), result;
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogDisplay, result), 0);
  EXPECT_EQ(host_->Play(kNest, nullptr, kDialogSilent, result), 0);
  // Starts at -1 so that a 0 below proves the inner play wrote its code.
  int32_t nested = -1;
  EXPECT_TRUE(result.GetInteger(C("Code"), nested));
  EXPECT_EQ(nested, 0);
  Descriptor bad = Radius(500);
  EXPECT_NE(host_->Play(kEcho, &bad, kDialogSilent, result), 0);
  host_->SetRecording(false);
  // Played after recording stopped. Of the five plays in this test, counting the Echo inside Nest,
  // two are kept: the first Echo and Nest.
  EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), 0);

  const auto& steps = host_->RecordedSteps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].event, kEcho);
  EXPECT_TRUE(steps[0].hasDescriptor);
  EXPECT_EQ(steps[0].descriptor, args);
  EXPECT_EQ(steps[0].dialogOption, kDialogDisplay);
  EXPECT_EQ(steps[1].event, kNest);  // the echo inside it is part of that step
  // A play with null arguments is recorded as having no descriptor, which is distinct from an
  // empty one.
  EXPECT_FALSE(steps[1].hasDescriptor);
  host_->ClearRecordedSteps();
  EXPECT_TRUE(host_->RecordedSteps().empty());
}

// Raw data under the keys whose bytes plug-ins take as addresses is refused in a
// descriptor from outside wherever it sits; through the suite (a plug-in's own play)
// it passes, and the plug-ins check the address themselves.
TEST_F(PlayTest, OutsideDescriptorsWithAddressKeysAreRefusedNamingKeyAndEvent) {
  const Value address = Value::Data({0xef, 0xbe, 0xad, 0xde, 0, 0, 0, 0});
  const TypeID getKey = StringIDToTypeID("GetModuleData");
  const TypeID dataKey = StringIDToTypeID("CallbackData");
  auto nested = [](TypeID key, const Value& v) {
    Descriptor inner;
    inner.Put(key, v.Clone());
    return Value::Object(C("TSA "), std::move(inner));
  };
  auto inList = [&](TypeID key, const Value& v) {
    List list;
    // A harmless first item pushes the refused one to second place. The path in the message counts
    // from one, hence "item 2".
    list.Append(Value::Integer(1));
    list.Append(nested(key, v));
    return Value::ListOf(std::move(list));
  };
  struct Case {
    const char* what;
    TypeID key;
    Value value;
    std::string named;
  } cases[] = {
      {"record at the top", C("TSDt"), address.Clone(), "'TSDt'"},
      {"callback at the top", getKey, address.Clone(), "\"GetModuleData\""},
      {"context at the top", dataKey, address.Clone(), "\"CallbackData\""},
      {"record in an object", C("Any "), nested(C("TSDt"), address), "> 'TSDt'"},
      {"callback in a list", C("Any "), inList(getKey, address), "item 2 > \"GetModuleData\""},
  };
  for (const Case& c : cases) {
    // The radius is valid and 'Any ' takes any type, so Echo's own table gives no reason to refuse
    // the nested cases.
    Descriptor args = Radius(3), result;
    args.Put(c.key, c.value.Clone());
    EXPECT_EQ(host_->Play(kEcho, &args, kDialogSilent, result), kBadParameter) << c.what;
    const std::string message = Message(result);
    EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find("Test Echo"), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(result.Has(C("Rds "))) << c.what << ": the command ran";
  }
  // Other values under those keys carry no address.
  Descriptor text = Radius(3), result;
  // Here the four characters are text under 'Any ', not a key, so the descriptor passes.
  text.Put(C("Any "), Value::String("TSDt"));
  EXPECT_EQ(host_->Play(kEcho, &text, kDialogSilent, result), 0) << Message(result);

  // The same descriptor played by a plug-in during its call is its own business.
  PIActionDescriptor own = NewDescriptor();
  d_->PutUnitFloat(own, C("Rds "), C("#Pxl"), 3);
  const uint8_t bytes[8] = {0xef, 0xbe, 0xad, 0xde, 0, 0, 0, 0};
  d_->PutData(own, C("TSDt"), sizeof bytes, bytes);
  PIActionDescriptor answer = nullptr;
  EXPECT_EQ(control_->Play(&answer, kEcho, own, kDialogSilent), 0);
  // EXPECT does not end the test, so the answer may still be null here.
  if (answer) d_->Free(answer);
  d_->Free(own);
}

class ApplicationTest : public PlayTest {
 protected:
  // Puts the property in front of the object it belongs to; property 0 leaves it out and asks for
  // the whole application. The code is checked here, and the descriptor is returned either way, so
  // callers can also read the message of an expected failure.
  Descriptor GetApp(TypeID property, SPErr expected = 0) {
    Reference ref;
    if (property) ref.PutProperty(C("Prpr"), property);
    ref.PutEnumerated(C("capp"), C("Ordn"), C("Trgt"));
    Descriptor out;
    EXPECT_EQ(host_->Get(ref, out), expected) << Message(out);
    return out;
  }
};

TEST_F(ApplicationTest, PropertiesComeFromTheSettings) {
  host_->settings().hostName = "Tessela Elements";
  host_->settings().versionMajor = 12;
  host_->settings().versionMinor = 1;
  host_->settings().rulerUnits = C("RrIn");
  host_->settings().askWhenPastingMismatch = false;

  std::string s;
  EXPECT_TRUE(GetApp(C("HstN")).GetString(C("HstN"), s));
  EXPECT_EQ(s, "Tessela Elements");

  // Kept in a variable because GetObject returns a pointer rather than filling in a copy; the
  // string above could be read from a temporary.
  Descriptor version = GetApp(C("HstV"));
  const Descriptor* v = version.GetObject(C("HstV"));
  ASSERT_NE(v, nullptr);
  int32_t major = 0, minor = 0;
  EXPECT_TRUE(v->GetInteger(C("VrsM"), major));
  EXPECT_TRUE(v->GetInteger(C("VrsN"), minor));
  EXPECT_EQ(major, 12);
  EXPECT_EQ(minor, 1);

  const TypeID build = StringIDToTypeID("buildNumber");
  EXPECT_TRUE(GetApp(build).GetString(build, s));
  // Major 12 and minor 1 come from the settings above; this test does not set the last part.
  EXPECT_EQ(s, "12.1.0");

  TypeID type = 0, value = 0;
  EXPECT_TRUE(GetApp(C("RlrU")).GetEnumerated(C("RlrU"), type, value));
  // The setting was given as the four-character 'RrIn', and the answer is checked by its string
  // name, so both must stand for the same ID.
  std::string unitID;
  EXPECT_TRUE(TypeIDToStringID(value, unitID));
  EXPECT_EQ(unitID, "rulerInches");

  const TypeID color = StringIDToTypeID("colorSettings");
  Descriptor c = GetApp(color);
  const Descriptor* prompts = c.GetObject(color);
  ASSERT_NE(prompts, nullptr);
  // Each variable starts as the opposite of the value expected below, so a getter that writes
  // nothing cannot pass.
  bool opening = false, pasting = true, missing = false;
  EXPECT_TRUE(prompts->GetBoolean(StringIDToTypeID("askMismatchOpening"), opening));
  EXPECT_TRUE(prompts->GetBoolean(StringIDToTypeID("askMismatchPasting"), pasting));
  EXPECT_TRUE(prompts->GetBoolean(StringIDToTypeID("askMissing"), missing));
  EXPECT_TRUE(opening);
  EXPECT_FALSE(pasting);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(prompts->GetString(C("Nm  "), s));

  int32_t size = 0;
  EXPECT_TRUE(GetApp(C("Sz  ")).GetInteger(C("Sz  "), size));
  EXPECT_EQ(size, 64);
  bool tips = false;
  EXPECT_TRUE(GetApp(C("ShwT")).GetBoolean(C("ShwT"), tips));
  EXPECT_TRUE(tips);

  // The whole object at once.
  Descriptor all = GetApp(0);
  EXPECT_TRUE(all.Has(C("HstN")));
  // This key depends on the version: it is there for major 12 but is an error for 10, as the next
  // test shows.
  EXPECT_TRUE(all.Has(StringIDToTypeID("interfacePrefs")));
}

TEST_F(ApplicationTest, MissingPropertiesAndClassesAreErrors) {
  Descriptor out = GetApp(C("Zzzz"), kNoSuchKey);
  EXPECT_NE(Message(out).find("'Zzzz'"), std::string::npos) << Message(out);

  // Hosts before tabbed documents have no interface preference for them.
  host_->settings().versionMajor = 10;
  // 10 and 11 sit on either side of the limit: the first must fail, the second must answer.
  GetApp(StringIDToTypeID("interfacePrefs"), kNoSuchKey);
  host_->settings().versionMajor = 11;
  const TypeID prefs = StringIDToTypeID("interfacePrefs");
  Descriptor answer = GetApp(prefs);
  const Descriptor* p = answer.GetObject(prefs);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Has(StringIDToTypeID("openNewDocsAsTabs")));

  Reference nothing;
  // Three kinds of bad reference: an empty one and a property without an object are malformed,
  // giving kBadParameter, while a well-formed reference to an unknown class gives kNoSuchKey.
  EXPECT_EQ(host_->Get(nothing, out), kBadParameter);
  Reference unknown;
  unknown.PutEnumerated(C("Zzzz"), C("Ordn"), C("Trgt"));
  EXPECT_EQ(host_->Get(unknown, out), kNoSuchKey);
  Reference bareProperty;
  bareProperty.PutProperty(C("Prpr"), C("HstN"));
  EXPECT_EQ(host_->Get(bareProperty, out), kBadParameter);
  // Get takes its faults from the same place as Play, under the event 'getd'. With a count of 1
  // the first Get returns 9 and the second succeeds.
  host_->FailEvent(C("getd"), 9, 1);
  GetApp(C("HstN"), 9);
  GetApp(C("HstN"), 0);
}

TEST_F(ApplicationTest, GetThroughTheSuiteAnswersAFreshDescriptor) {
  PIActionReference ref = nullptr;
  r_->Make(&ref);
  r_->PutProperty(ref, C("Prpr"), C("HstN"));
  r_->PutEnumerated(ref, C("capp"), C("Ordn"), C("Trgt"));
  PIActionDescriptor answer = nullptr;
  ASSERT_EQ(control_->Get(&answer, ref), 0);
  char name[256];
  EXPECT_EQ(d_->GetString(answer, C("HstN"), name, sizeof name), 0);
  EXPECT_STREQ(name, host_->settings().hostName.c_str());
  d_->Free(answer);
  r_->Free(ref);
  // The answer still holds the pointer freed above, so the null check below proves that a refused
  // Get clears it.
  EXPECT_EQ(control_->Get(&answer, ref), kBadParameter);  // freed
  EXPECT_EQ(answer, nullptr);
}

}  // namespace
}  // namespace tessela::hostapp::testing

namespace tessela::hostapp::testing {
namespace {

constexpr TypeID kRecurse = C("TsRc");

// Plays itself until the host stops it.
void RunRecurse(CommandContext& c) {
  // Passes the inner failure on with its code and message unchanged, so what the deepest level
  // reports reaches the first caller through all the levels. Without the throw, every outer play
  // would return 0 and hide it.
  Descriptor result;
  SPErr code = c.host.Play(kRecurse, nullptr, kDialogSilent, result);
  std::string message;
  result.GetString(C("Msge"), message);
  if (code != 0) throw HostFailure(code, message);
}
const bool recurseRegistered = RegisterCommand({kRecurse, "Test Recurse", {}, RunRecurse});

TEST_F(PlayTest, EventsPlayingThemselvesEndWithAnErrorNotACrash) {
  ASSERT_TRUE(recurseRegistered);
  Descriptor result;
  // The host counts nested plays and refuses at its limit, before the recursion can exhaust the
  // stack.
  EXPECT_EQ(host_->Play(kRecurse, nullptr, kDialogSilent, result), kHostInternalError);
  EXPECT_NE(Message(result).find("nested 64 deep"), std::string::npos) << Message(result);
}

class SuspendHistoryTest : public SuiteTest {
 protected:
  Document& OpenDocument() {
    DocState s;
    // Size, mode and depth are set first because MakeLayer takes the state as input. The fill has
    // one value for the single grayscale channel.
    s.width = 2, s.height = 2, s.mode = ColorMode::Grayscale, s.depth = 8;
    uint32_t fill[1] = {0};
    s.layers.push_back(MakeLayer(s, 1, "Background", true, fill));
    DocumentSet& set = host_->documents();
    // The set takes ownership of the document, and the returned reference is valid for as long as
    // the set keeps it.
    return set.Add(std::make_unique<Document>(set.NewDocumentId(), std::move(s), "Open"));
  }
  // Commits two states, filled with 10 and then 20; data must point to the Document being edited.
  static SPErr TwoSteps(void* data) {
    auto* doc = static_cast<Document*>(data);
    for (uint32_t v : {10u, 20u}) {
      DocState next = doc->state();
      // The copied state refers to its pixels through a pointer, so they are unshared before the
      // fill; otherwise the state already in the history could change too.
      Unshare(next.layers[0].pixels).Fill(v);
      doc->Commit(std::move(next), "Step");
    }
    return 7;  // handed back as the call's result
  }
};

TEST_F(SuspendHistoryTest, TheProcedureRunsAsOneNamedHistoryState) {
  Document& doc = OpenDocument();
  PIActionReference ref = nullptr;
  r_->Make(&ref);
  r_->PutEnumerated(ref, C("Dcmn"), C("Ordn"), C("Trgt"));
  ASZString name = nullptr;
  z_->MakeFromCString("Varnex Batch", 0, &name);
  // The two commits inside the callback must add just one state, and it carries the name passed in
  // rather than "Step". The pixel value 20 shows that the last commit survived, even though the
  // callback returned a nonzero code.
  const size_t before = doc.history().size();
  EXPECT_EQ(control_->SuspendHistory(ref, TwoSteps, &doc, name), 7);
  ASSERT_EQ(doc.history().size(), before + 1);
  EXPECT_EQ(doc.history().back().name, "Varnex Batch");
  EXPECT_EQ(doc.state().layers[0].pixels->at(0, 0, 0), 20u);

  // Each of the three calls leaves out one argument: the procedure, the reference, then the name.
  // The name and reference are therefore released only after them.
  EXPECT_EQ(control_->SuspendHistory(ref, nullptr, &doc, name), kBadParameter);
  EXPECT_EQ(control_->SuspendHistory(nullptr, TwoSteps, &doc, name), kBadParameter);
  EXPECT_EQ(control_->SuspendHistory(ref, TwoSteps, &doc, nullptr), kBadParameter);
  EXPECT_EQ(doc.history().size(), before + 1);  // none of the refused calls ran
  z_->Release(name);
  r_->Free(ref);
}

}  // namespace
}  // namespace tessela::hostapp::testing
