// The action-set parser on compiled set files: what it reads into the tree, and
// every kind of malformed file it must refuse as a whole.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "block_pack.h"
#include "set_text.h"
#include "tessela/protocol/action_parser.h"

namespace {

using namespace tessela::protocol;
using tessela::settext::CompileSetText;
using tessela::settext::PackBlock;
using tessela::settext::ParseSetFile;
using tessela::settext::PrintSetText;

// A file of this test's data folder, or of the source tree when the name starts
// with "/".
std::string ReadText(const std::string& name) {
  // A leading slash does not mean an absolute path here: the name is appended to the source folder
  // with its slash kept.
  const std::string path = name[0] == '/' ? TESSELA_SOURCE_DIR + name : std::string(TESSELA_TEST_DATA) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened marks the test as failed but does not stop it; the caller then
  // gets an empty text.
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text must compile even where the parser is expected to refuse the result, because a compile
// error fails the test here. Cases the compiler cannot express are built with Bytes.
std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<uint8_t> binary;
  std::string error;
  EXPECT_TRUE(CompileSetText(text, binary, error)) << error;
  return binary;
}

// Parses a binary set file through a packed block, as Varnex reads module data.
bool Parse(const std::vector<uint8_t>& binary, ActionFile& file, std::string* error = nullptr) {
  // The message is collected locally so that callers may leave out the error pointer. When given,
  // it is overwritten on success too.
  std::string message;
  const bool ok = ParseSetFile(binary, file, message);
  if (error) *error = message;
  return ok;
}

// The cast is unchecked, so T must be the struct that belongs to the item's kind. The reference
// points into the tree and is valid only while its ActionFile lives.
template <typename T>
const T& As(const DescriptorItem* item) {
  EXPECT_NE(item, nullptr);
  return *static_cast<const T*>(item);
}

// Builds binary set files by hand, for the cases the text form cannot express.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& Byte(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Numbers are stored high byte first: Short(0x0100) writes 01 00. Going through uint16_t makes
  // the shift work on an unsigned value, so negative numbers keep their bit pattern.
  Bytes& Short(int16_t v) { return Byte(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)).Byte(static_cast<uint8_t>(v)); }
  // Shifts of 24, 16, 8 and 0 write the high byte first; Int(-1) gives FF FF FF FF.
  Bytes& Int(int32_t v) {
    for (int s = 24; s >= 0; s -= 8) Byte(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    return *this;
  }
  Bytes& Raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // The length counts the bytes alone, with no terminator: "event" becomes 00 00 00 05 and its
  // five letters.
  Bytes& Counted(const std::string& s) { return Int(static_cast<int32_t>(s.size())).Raw(s); }
  // The length counts two-byte units including the closing zero unit. "S" is written as length 2,
  // then 00 53 00 00; an empty text has length 1 and one zero unit.
  Bytes& Unicode(const std::string& s) {
    Int(static_cast<int32_t>(s.size() + 1));
    for (char c : s) Byte(0).Byte(static_cast<uint8_t>(c));
    return Byte(0).Byte(0);
  }
  Bytes& Append(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
};

// A set with one effect, one command and a descriptor holding one item 'key ' of
// the given type and value bytes.
std::vector<uint8_t> SetWithItem(const std::string& type, const Bytes& value) {
  Bytes set;
  // Version 16, the set's name, its expanded byte and the number of effects.
  set.Int(16).Unicode("S").Byte(0).Int(1);
  set.Short(0).Byte(0).Byte(0).Short(0).Unicode("E").Byte(0).Int(1);
  // 'TEXT' marks an event stored as a counted text. The closing -1 announces that a descriptor
  // follows; 0 would mean there is none.
  set.Byte(0).Byte(1).Byte(0).Byte(0).Raw("TEXT").Counted("event").Counted("title").Int(-1);
  // The descriptor starts with an empty class name and a class ID. An ID of length 0 is followed
  // by a four-byte code, here 'cls '. The last number is the item count.
  set.Unicode("").Int(0).Raw("cls ").Int(1);
  // The type is written without a length, so it must be exactly four characters, as in "obj " with
  // its blank. The value bytes are appended as they are, which lets a test put a broken value at
  // the very end of the data.
  set.Int(0).Raw("key ").Raw(type).Append(value);
  return set.b;
}

TEST(ActionParser, ReadsEveryValueTypeIntoTheTree) {
  ActionFile file;
  std::string error;
  // Stops the test on failure, since the checks below reach into the tree without testing each
  // step.
  ASSERT_TRUE(Parse(Compile(ReadText("every_value.txt")), file, &error)) << error;

  EXPECT_EQ(file.name, "Every Value");
  EXPECT_TRUE(file.expanded);
  ASSERT_EQ(file.effects.Count(), 3);

  const ActionSet& basic = *file.effects[0];
  EXPECT_EQ(basic.name, "Basic");
  EXPECT_EQ(basic.functionKey, 5);
  EXPECT_TRUE(basic.shiftKey);
  EXPECT_TRUE(basic.commandKey);
  EXPECT_EQ(basic.colour, 3);
  EXPECT_TRUE(basic.expanded);
  // What the catalogue sets later starts out neutral.
  EXPECT_FALSE(basic.previewFit);
  EXPECT_FALSE(basic.previewZoom);
  EXPECT_EQ(basic.sizeMode, 0);
  EXPECT_TRUE(basic.needsBackground);
  EXPECT_FALSE(basic.targetTopLayer);
  EXPECT_EQ(basic.description, nullptr);
  ASSERT_EQ(basic.commands.Count(), 3);

  const Action& blur = *basic.commands[0];
  EXPECT_EQ(blur.event, "gaussianBlur");
  EXPECT_EQ(blur.title, "Gaussian Blur");
  EXPECT_TRUE(blur.enabled);
  EXPECT_TRUE(blur.withDialog);
  EXPECT_TRUE(blur.expanded);
  EXPECT_EQ(blur.dialogOptions, 2);
  ASSERT_NE(blur.descriptor, nullptr);
  EXPECT_EQ(blur.descriptor->className, "Blur");
  EXPECT_EQ(blur.descriptor->classID, "GsnB");
  const auto& items = blur.descriptor->items;
  ASSERT_EQ(items.Count(), 10);

  const auto& radius = As<ItemUntF>(items[0]);
  EXPECT_EQ(radius.kind, kItemUntF);
  EXPECT_EQ(radius.key, "Rds ");
  EXPECT_EQ(radius.unit, "#Pxl");
  EXPECT_EQ(radius.value, 2.5);
  // Unicode texts keep the low byte of each unit: U+00E9 stays, U+2019 becomes 0x19.
  EXPECT_EQ(As<ItemTEXT>(items[1]).text, "Caf\xE9 \x19quoted\x19");
  EXPECT_TRUE(As<Itembool>(items[2]).value);
  EXPECT_EQ(As<Itemlong>(items[3]).value, -42);
  // Exact comparison is intended: the double has to pass through text, binary and tree without
  // losing a bit.
  EXPECT_EQ(As<Itemdoub>(items[4]).value, 0.1);
  // Seven letters do not fit the four-byte code, so this key covers IDs stored with their own
  // length.
  EXPECT_EQ(items[5]->key, "profile");
  EXPECT_EQ(As<ItemTEXT>(items[5]).text, "");
  EXPECT_EQ(As<Itemenum>(items[6]).enumType, "MdTp");
  EXPECT_EQ(As<Itemenum>(items[6]).value, "rgbColor");
  EXPECT_EQ(As<Itemtype>(items[7]).className, "");
  EXPECT_EQ(As<Itemtype>(items[7]).classID, "Dcmn");
  const auto& alias = As<Itemalis>(items[8]);
  EXPECT_EQ(alias.length, 4);
  EXPECT_EQ(alias.data, (std::vector<uint8_t>{0x00, 0x01, 0xFE, 0xFF}));
  EXPECT_EQ(As<Itemalis>(items[9]).length, 0);

  const Action& select = *basic.commands[1];
  EXPECT_FALSE(select.enabled);
  ASSERT_NE(select.descriptor, nullptr);
  const auto& ref = As<Itemobj>(select.descriptor->items[0]).reference;
  ASSERT_EQ(ref.Count(), 6);
  // The order is that of the data file, not of the enumeration. The casts below depend on it,
  // since static_cast does not check that an element has the form assumed.
  const int32_t forms[] = {kRefEnmr, kRefprop, kRefindx, kRefname, kRefrele, kRefClss};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ref[i]->form, forms[i]) << i;
    EXPECT_EQ(ref[i]->className, "") << i;
  }
  EXPECT_EQ(static_cast<const RefEnmr*>(ref[0])->classID, "Dcmn");
  EXPECT_EQ(static_cast<const RefEnmr*>(ref[0])->enumType, "Ordn");
  EXPECT_EQ(static_cast<const RefEnmr*>(ref[0])->value, "Trgt");
  EXPECT_EQ(static_cast<const Refprop*>(ref[1])->property, "Nm  ");
  EXPECT_EQ(static_cast<const Refindx*>(ref[2])->index, 3);
  EXPECT_EQ(static_cast<const Refname*>(ref[3])->name, "Layer 1");
  EXPECT_EQ(static_cast<const Refrele*>(ref[4])->offset, -2);
  EXPECT_EQ(ref[5]->classID, "Dcmn");

  const Action& bare = *basic.commands[2];
  EXPECT_EQ(bare.descriptor, nullptr);  // descriptor flag 0 is valid
  EXPECT_EQ(bare.title, "Without a descriptor");

  const ActionSet& nested = *file.effects[1];
  const auto& colour = As<ItemObjc>(nested.commands[0]->descriptor->items[0]);
  EXPECT_EQ(colour.object->className, "Colour");
  EXPECT_EQ(colour.object->classID, "RGBC");
  // A negative number far below the range of a float, which would turn into zero if the value
  // passed through single precision on its way.
  EXPECT_EQ(As<Itemdoub>(colour.object->items[2]).value, -1e-300);
  const auto& inner = As<ItemObjc>(colour.object->items[3]);
  EXPECT_EQ(inner.object->classID, "innerClass");
  EXPECT_EQ(As<ItemVlLs>(inner.object->items[0]).elements.Count(), 2);
  const auto& list = As<ItemVlLs>(nested.commands[0]->descriptor->items[1]);
  ASSERT_EQ(list.elements.Count(), 11);
  // Every item kind except kItemalis, which the parser refuses as a list element; kItemVlLs
  // appears twice. List elements carry no key, so theirs stays empty.
  const int32_t kinds[] = {kItembool, kItemdoub, kItemenum, kItemlong, kItemobj, kItemObjc,
                           kItemTEXT, kItemtype, kItemUntF, kItemVlLs, kItemVlLs};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(list.elements[i]->kind, kinds[i]) << i;
    EXPECT_EQ(list.elements[i]->key, "") << i;
  }
  // An effect with neither a name nor commands is valid and keeps its place in the set.
  EXPECT_EQ(file.effects[2]->name, "");
  EXPECT_EQ(file.effects[2]->commands.Count(), 0);
}

TEST(ActionParser, TextCompiledToBinaryParsesBackToTheSameTree) {
  for (const char* name : {"every_value.txt", "/tests/module-fixture/core/sets/basic.txt"}) {
    SCOPED_TRACE(name);
    ActionFile first;
    std::string error;
    ASSERT_TRUE(Parse(Compile(ReadText(name)), first, &error)) << error;
    // Trees are compared through their printed form. The source text may be laid out differently,
    // so the comparison starts from the first printout and not from the file.
    const std::string printed = PrintSetText(first);
    ActionFile second;
    ASSERT_TRUE(Parse(Compile(printed), second, &error)) << error << "\n" << printed;
    EXPECT_EQ(PrintSetText(second), printed);
    // Once printed from a tree, the text compiles to the same bytes every time.
    EXPECT_EQ(Compile(printed), Compile(PrintSetText(second)));
  }
}

// At most one extension goes, in any case of letters: "a.atn.atn" becomes "a.atn". A name that is
// nothing but the extension stays whole, so it does not end up empty.
TEST(ActionParser, SetNameLosesOnlyAFinalAtnExtension) {
  struct Case {
    const char* stored;
    const char* parsed;
  } cases[] = {
      {"Portrait.atn", "Portrait"}, {"Portrait.ATN", "Portrait"}, {"Portrait.AtN", "Portrait"},
      {"x.atn", "x"},               {".ATN", ".ATN"},             {".atn", ".atn"},
      {"Portrait.atnx", "Portrait.atnx"}, {"Portrait atn", "Portrait atn"}, {"a.atn.atn", "a.atn"},
  };
  for (const auto& c : cases) {
    ActionFile file;
    Bytes set;
    set.Int(16).Unicode(c.stored).Byte(0).Int(0);
    ASSERT_TRUE(Parse(set.b, file)) << c.stored;
    EXPECT_EQ(file.name, c.parsed) << c.stored;
    // The text form keeps the parsed name through another compile and parse.
    ActionFile again;
    // The hard case is "a.atn.atn": its parsed name "a.atn" still ends in the extension, and the
    // parser would shorten it again to "a" if that name were compiled unchanged.
    ASSERT_TRUE(Parse(Compile(PrintSetText(file)), again)) << c.stored;
    EXPECT_EQ(again.name, c.parsed) << c.stored;
  }
}

TEST(ActionParser, PrimitiveEncodingsReadAsStored) {
  // Unicode text with n = 1 (only the zero unit) is empty.
  {
    ActionFile file;
    ASSERT_TRUE(Parse(SetWithItem("TEXT", Bytes().Int(1).Short(0)), file));
    EXPECT_EQ(As<ItemTEXT>(file.effects[0]->commands[0]->descriptor->items[0]).text, "");
  }
  // Units after the first zero unit are read but not kept; n = 0 is empty too.
  {
    ActionFile file;
    // All four units must be consumed although only "a" is kept, or whatever follows the text
    // would be read from the wrong position.
    ASSERT_TRUE(Parse(SetWithItem("TEXT", Bytes().Int(4).Short('a').Short(0).Short('b').Short(0)), file));
    EXPECT_EQ(As<ItemTEXT>(file.effects[0]->commands[0]->descriptor->items[0]).text, "a");
    ActionFile empty;
    ASSERT_TRUE(Parse(SetWithItem("TEXT", Bytes().Int(0)), empty));
    EXPECT_EQ(As<ItemTEXT>(empty.effects[0]->commands[0]->descriptor->items[0]).text, "");
  }
  // A unit whose low byte is zero is not the end: its zero byte stays in the text,
  // and the text form keeps it through another compile and parse.
  {
    ActionFile file;
    ASSERT_TRUE(Parse(SetWithItem("TEXT", Bytes().Int(4).Short('a').Short(0x0100).Short('b').Short(0)), file));
    // The explicit length 3 is needed because a std::string built from a plain literal would stop
    // at the zero byte and hold just "a".
    EXPECT_EQ(As<ItemTEXT>(file.effects[0]->commands[0]->descriptor->items[0]).text, std::string("a\0b", 3));
    ActionFile again;
    ASSERT_TRUE(Parse(Compile(PrintSetText(file)), again));
    EXPECT_EQ(As<ItemTEXT>(again.effects[0]->commands[0]->descriptor->items[0]).text, std::string("a\0b", 3));
  }
  // An ID with n = 0 takes the next four bytes as a code, blanks included.
  {
    ActionFile file;
    ASSERT_TRUE(Parse(SetWithItem("enum", Bytes().Int(0).Raw("T   ").Int(0).Raw("    ")), file));
    const auto& e = As<Itemenum>(file.effects[0]->commands[0]->descriptor->items[0]);
    EXPECT_EQ(e.enumType, "T   ");
    EXPECT_EQ(e.value, "    ");
  }
  // The class names of 'type' items and reference elements are dropped.
  {
    ActionFile file;
    ASSERT_TRUE(Parse(SetWithItem("type", Bytes().Unicode("Document").Int(0).Raw("Dcmn")), file));
    EXPECT_EQ(As<Itemtype>(file.effects[0]->commands[0]->descriptor->items[0]).className, "");
    ActionFile refs;
    // One reference element: its form, a class name, then the class ID as a four-byte code. The
    // name is read past but not stored.
    ASSERT_TRUE(Parse(SetWithItem("obj ", Bytes().Int(1).Raw("Clss").Unicode("Document").Int(0).Raw("Dcmn")), refs));
    EXPECT_EQ(As<Itemobj>(refs.effects[0]->commands[0]->descriptor->items[0]).reference[0]->className, "");
  }
  // Negative element counts read as no elements.
  {
    ActionFile file;
    ASSERT_TRUE(Parse(SetWithItem("VlLs", Bytes().Int(-3)), file));
    EXPECT_EQ(As<ItemVlLs>(file.effects[0]->commands[0]->descriptor->items[0]).elements.Count(), 0);
    ActionFile noEffects;
    ASSERT_TRUE(Parse(Bytes().Int(16).Unicode("S").Byte(0).Int(-1).b, noEffects));
    EXPECT_EQ(noEffects.effects.Count(), 0);
  }
}

TEST(ActionParser, MalformedSetsAreRejectedAsAWhole) {
  // Two valid effects come before the fault in most cases, so the parser has already built part of
  // the tree when it has to refuse the file.
  const std::string good = R"(
    effect "One" { command "a" { descriptor "" 'cls ' { 'k   ' long 1 } } }
    effect "Two" { command "b" { } })";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"version 15", "set \"S\" { version 15" + good + "}", "version 15"},
      {"event kind long", "set \"S\" {" + good + " effect \"Three\" { command 'Mk  ' { } } }", "'long'"},
      {"unknown type in the third effect",
       "set \"S\" {" + good + " effect \"Three\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' GlbO \"\" 'Dcmn' { } } } } }",
       "unknown value type 'GlbO'"},
      {"global class",
       "set \"S\" {" + good + " effect \"Three\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' GlbC 'Dcmn' } } } }",
       "unknown value type 'GlbC'"},
      {"alis list element",
       "set \"S\" {" + good + " effect \"Three\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' VlLs { long 1 alis \"00\" } } } } }",
       "'alis' element"},
      {"identifier reference form",
       "set \"S\" {" + good + " effect \"Three\" { command \"c\" { descriptor \"\" 'cls ' { 'null' obj { Enmr 'Dcmn' 'Ordn' 'Trgt' Idnt 'Lyr ' 7 } } } } }",
       "unknown reference form 'Idnt'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionFile file;
    std::string error;
    EXPECT_FALSE(Parse(Compile(c.text), file, &error));
    // Checking the message makes sure that the file is refused for the intended reason and not for
    // some other fault in the case.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The first two effects of a rejected file were read: the partial tree is
  // consistent and freed by its owner (the leak checker of the sanitizer build
  // watches this).
  ActionFile partial;
  EXPECT_FALSE(Parse(Compile(cases[2].text), partial));
  // The count is 3, not 2: an effect joins the tree before its commands are read, so the one that
  // failed is already owned by the file.
  EXPECT_EQ(partial.effects.Count(), 3);
  EXPECT_EQ(partial.effects[0]->name, "One");
}

TEST(ActionParser, DescriptorFlagOtherThanMinusOneOrZeroIsRejected) {
  // A last command without a descriptor ends the file with its flag 0.
  std::vector<uint8_t> binary = Compile(R"(set "S" { effect "E" { command "a" { } } })");
  ASSERT_GE(binary.size(), 4u);
  ActionFile plain;
  // The unchanged bytes must parse first; only then do the refusals below show that the flag alone
  // is at fault.
  ASSERT_TRUE(Parse(binary, plain));
  for (int32_t flag : {1, -2, 2, 0x7FFFFFFF}) {
    // Overwrites the last four bytes, high byte first: i = 0 takes the top eight bits with a shift
    // of 24, i = 3 the lowest with 0. For -2 this writes FF FF FF FE.
    for (int i = 0; i < 4; ++i) binary[binary.size() - 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(flag) >> (24 - 8 * i));
    ActionFile file;
    std::string error;
    EXPECT_FALSE(Parse(binary, file, &error)) << flag;
    EXPECT_NE(error.find("descriptor flag"), std::string::npos) << error;
  }
  // -1 announces a descriptor that is not there: the data ends early.
  for (int i = 0; i < 4; ++i) binary[binary.size() - 4 + i] = 0xFF;
  ActionFile file;
  EXPECT_FALSE(Parse(binary, file));
}

TEST(ActionParser, EveryEarlyEndIsRejected) {
  const std::vector<uint8_t> binary = Compile(ReadText("every_value.txt"));
  // Tries each proper prefix from empty to one byte short. The full length is left out because it
  // parses. Requiring "ends early" each time shows that a cut is noticed as missing data and not
  // misread as a wrong value.
  for (std::size_t size = 0; size < binary.size(); ++size) {
    ActionFile file;
    std::string error;
    ASSERT_FALSE(Parse(std::vector<uint8_t>(binary.begin(), binary.begin() + static_cast<long>(size)), file, &error))
        << "cut at " << size;
    ASSERT_NE(error.find("ends early"), std::string::npos) << "cut at " << size << ": " << error;
  }
}

TEST(ActionParser, BadLengthsAreRejectedWithoutReservingThem) {
  // The large lengths far exceed the few bytes present: 0x7FFFFFFF two-byte units would take
  // almost 4 GiB. The length has to be held against the remaining data before memory is set aside
  // for it.
  struct Case {
    const char* name;
    std::string type;
    Bytes value;
  } cases[] = {
      {"negative unicode length", "TEXT", Bytes().Int(-1)},
      {"negative alias length", "alis", Bytes().Int(-4)},
      {"negative ID length", "enum", Bytes().Int(-1).Raw("abcd")},
      {"negative class name length", "Objc", Bytes().Int(-2)},
      {"unicode length beyond the data", "TEXT", Bytes().Int(0x7FFFFFFF).Short('a')},
      {"alias length beyond the data", "alis", Bytes().Int(0x7FFFFFFF).Raw("abc")},
      {"ID length beyond the data", "enum", Bytes().Int(0x40000000).Raw("abc")},
      {"reference with a form cut short", "obj ", Bytes().Int(2).Raw("Clss").Unicode("").Int(0).Raw("Dcmn").Raw("Cl")},
  };
  for (const auto& c : cases) {
    ActionFile file;
    EXPECT_FALSE(Parse(SetWithItem(c.type, c.value), file)) << c.name;
  }
  // The event and title are counted texts.
  Bytes negativeEvent;
  // Repeats the opening bytes of SetWithItem by hand, because that helper writes a fixed event and
  // the bad length belongs in the event itself.
  negativeEvent.Int(16).Unicode("S").Byte(0).Int(1).Short(0).Byte(0).Byte(0).Short(0).Unicode("E").Byte(0).Int(1);
  negativeEvent.Byte(0).Byte(1).Byte(0).Byte(0).Raw("TEXT").Int(-5);
  ActionFile file;
  EXPECT_FALSE(Parse(negativeEvent.b, file));
}

TEST(ActionParser, NestingIsBounded) {
  // The command's own descriptor is level 1, so the first loop adds depth - 1 objects. For depth 3
  // that opens two objects, and the second loop closes three braces: both objects and the
  // descriptor.
  auto nestedObjects = [](int depth) {
    std::string text = "set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { ";
    for (int i = 1; i < depth; ++i) text += "'k   ' Objc \"\" 'cls ' { ";
    text += "'v   ' long 1 ";
    for (int i = 0; i < depth; ++i) text += "} ";
    return text + "} } }";
  };
  // Lists count towards the same limit as objects. The descriptor is again level 1 and depth - 1
  // lists go inside it; its brace is closed in the returned tail, so both loops run equally often.
  auto nestedLists = [](int depth) {
    std::string text = "set \"S\" { effect \"E\" { command \"c\" { descriptor \"\" 'cls ' { 'k   ' ";
    for (int i = 1; i < depth; ++i) text += "VlLs { ";
    text += "long 1 ";
    for (int i = 1; i < depth; ++i) text += "} ";
    return text + "} } } }";
  };
  ActionFile ok, okLists, deep, deepLists;
  // The limit is inclusive: exactly kMaxNesting levels parse and one more is refused.
  EXPECT_TRUE(Parse(Compile(nestedObjects(ActionReader::kMaxNesting)), ok));
  EXPECT_TRUE(Parse(Compile(nestedLists(ActionReader::kMaxNesting)), okLists));
  std::string error;
  EXPECT_FALSE(Parse(Compile(nestedObjects(ActionReader::kMaxNesting + 1)), deep, &error));
  EXPECT_NE(error.find("nest deeper"), std::string::npos) << error;
  EXPECT_FALSE(Parse(Compile(nestedLists(ActionReader::kMaxNesting + 1)), deepLists, &error));
}

TEST(ActionParser, UnreadableBlocksAreRejected) {
  ActionFile none;
  EXPECT_FALSE(ParseActionSet(nullptr, none));
  // A set block scrambled with another kind's starting value is not readable.
  const std::vector<uint8_t> binary = Compile(R"(set "S" { effect "E" { } })");
  for (uint8_t start : {kIdentityStart, kDescriptionStart}) {
    const std::vector<uint8_t> block = PackBlock(binary, start);
    ActionFile file;
    EXPECT_FALSE(ParseActionSet(block.data(), file, nullptr, block.size()));
  }
  // The counterpart to the loop above: the same bytes packed with the set's own starting value
  // parse, so the refusals come from the starting value and not from the content.
  const std::vector<uint8_t> block = PackBlock(binary, kSetStart);
  ActionFile file;
  EXPECT_TRUE(ParseActionSet(block.data(), file, nullptr, block.size()));
  EXPECT_EQ(file.effects.Count(), 1);
}

}  // namespace
