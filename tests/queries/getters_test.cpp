// The getter family over the real host's descriptors: what each value type reads
// into, what a mismatched or missing target does, and that text reads never write
// past the capacity they are given.
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "tessela/queries/host_queries.h"

namespace tessela::queries {
namespace {

using tessela::hostapp::testing::FourCC;
using tessela::hostapp::testing::PluginEntryTest;
using tessela::frame::DescriptorOwner;
using tessela::frame::Descriptors;
using tessela::frame::MakeDescriptor;

class GetSingleItemTest : public PluginEntryTest {
 protected:
  void SetUp() override {
    PluginEntryTest::SetUp();
    d_ = MakeDescriptor();
    const PSActionDescriptorProcs& p = Descriptors();
    p.PutInteger(d_.get(), FourCC("long"), 42);
    p.PutFloat(d_.get(), FourCC("doub"), 2.5);
    p.PutUnitFloat(d_.get(), FourCC("UntF"), FourCC("#Pxl"), 640);
    p.PutString(d_.get(), FourCC("TEXT"), "abcdefgh");
    p.PutBoolean(d_.get(), FourCC("bool"), 1);
    p.PutEnumerated(d_.get(), FourCC("enum"), FourCC("Ordn"), FourCC("Trgt"));
    p.PutClass(d_.get(), FourCC("type"), FourCC("Dcmn"));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    p.PutData(d_.get(), FourCC("tdta"), 4, bytes);
    DescriptorOwner object = MakeDescriptor();
    p.PutInteger(object.get(), FourCC("VrsM"), 9);
    p.PutObject(d_.get(), FourCC("Objc"), FourCC("HstV"), object.get());
  }
  DescriptorOwner d_;
};

TEST_F(GetSingleItemTest, ReadsEachValueTypeIntoItsTarget) {
  int32_t integer = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("long"), &integer, nullptr), 0);
  EXPECT_EQ(integer, 42);

  double number = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("doub"), &number, nullptr), 0);
  EXPECT_EQ(number, 2.5);

  int32_t unit = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("UntF"), &number, &unit), 0);
  EXPECT_EQ(number, 640);
  EXPECT_EQ(static_cast<TypeID>(unit), FourCC("#Pxl"));

  bool flag = false;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("bool"), &flag, nullptr), 0);
  EXPECT_TRUE(flag);

  TypeID value = 0;
  int32_t enumType = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("enum"), &value, &enumType), 0);
  EXPECT_EQ(value, FourCC("Trgt"));
  EXPECT_EQ(static_cast<TypeID>(enumType), FourCC("Ordn"));

  TypeID cls = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("type"), &cls, nullptr), 0);
  EXPECT_EQ(cls, FourCC("Dcmn"));

  DescriptorOwner object;
  int32_t objectClass = 0;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("Objc"), object.out(), &objectClass), 0);
  ASSERT_TRUE(object);
  EXPECT_EQ(static_cast<TypeID>(objectClass), FourCC("HstV"));
  int32_t major = 0;
  EXPECT_EQ(GetSingleItem(object.get(), FourCC("VrsM"), &major, nullptr), 0);
  EXPECT_EQ(major, 9);
}

TEST_F(GetSingleItemTest, MissingKeyLeavesThePresetAndSucceeds) {
  int32_t preset = 7;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("Zzzz"), &preset, nullptr), 0);
  EXPECT_EQ(preset, 7);
}

TEST_F(GetSingleItemTest, RefusesWhatItCannotReadSafely) {
  struct Case {
    const char* what;
    SPErr expected;
    SPErr actual;
  };
  int32_t integer = -1;
  double number = -1;
  char text[16] = "untouched";
  TypeID code = 0;
  int32_t raw = 0;
  const Case cases[] = {
      {"null target", kErrParm, GetSingleItem(d_.get(), FourCC("long"), nullptr, nullptr)},
      {"unit float without extra", kErrParm, GetSingleItem(d_.get(), FourCC("UntF"), &number, nullptr)},
      {"text without capacity", kErrParm, GetSingleItem(d_.get(), FourCC("TEXT"), text, nullptr)},
      {"enumeration without extra", kErrParm, GetSingleItem(d_.get(), FourCC("enum"), &code, nullptr)},
      // A double must not land in a 32-bit target, nor text in a number.
      {"float into integer", kWrongType, GetSingleItem(d_.get(), FourCC("doub"), &integer, nullptr)},
      {"integer into float", kWrongType, GetSingleItem(d_.get(), FourCC("long"), &number, nullptr)},
      {"raw data", kNotImplemented, GetSingleItem(d_.get(), FourCC("tdta"), &raw, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_EQ(integer, -1);
  EXPECT_EQ(number, -1);
  EXPECT_STREQ(text, "untouched");
}

TEST_F(GetSingleItemTest, TextLongerThanTheCapacityIsNotRead) {
  // "abcdefgh" needs 9 bytes with its terminator.
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  int32_t capacity = 8;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("TEXT"), buffer, &capacity), kErrParm);
  EXPECT_EQ(capacity, 8);  // the text's length comes back
  for (char c : buffer) EXPECT_EQ(c, '#');

  capacity = 9;
  EXPECT_EQ(GetSingleItem(d_.get(), FourCC("TEXT"), buffer, &capacity), 0);
  EXPECT_STREQ(buffer, "abcdefgh");
  for (size_t i = 9; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
}

TEST_F(GetSingleItemTest, MessageOfAResultIsReadWholeOrNotAtAll) {
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetMessage(d_.get(), buffer, sizeof buffer), 0);  // no 'Msge' at all
  EXPECT_EQ(buffer[0], '#');

  Descriptors().PutString(d_.get(), FourCC("Msge"), "Could not blur");
  EXPECT_EQ(GetMessage(d_.get(), buffer, 14), kErrParm);  // 14 + terminator does not fit
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetMessage(d_.get(), buffer, 15), 0);
  EXPECT_STREQ(buffer, "Could not blur");
  EXPECT_EQ(buffer[15], '#');
}

class TextHandleTest : public PluginEntryTest {};

TEST_F(TextHandleTest, StringSurvivesAHandleAndIsCutToTheBuffer) {
  HandleOwner handle(StringToHandle("/tmp/CVVarnex.psd"));
  ASSERT_NE(handle.get(), nullptr);
  EXPECT_EQ(tessela::frame::Handles().GetSize(handle.get()), 18);  // with the terminator

  char whole[64];
  EXPECT_EQ(HandleToString(handle.get(), whole, sizeof whole), 0);
  EXPECT_STREQ(whole, "/tmp/CVVarnex.psd");

  char small[8];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(HandleToString(handle.get(), small, 5), 0);
  EXPECT_STREQ(small, "/tmp");
  EXPECT_EQ(small[5], '#');

  EXPECT_EQ(HandleToString(nullptr, whole, sizeof whole), kNilHandleErr);
}

TEST_F(TextHandleTest, HandleWithoutTerminatorIsReadOnlyToItsEnd) {
  const PSHandleProcs& handles = tessela::frame::Handles();
  HandleOwner handle(handles.New(4));
  void* address = nullptr;
  int32_t oldLock = 0;
  handles.SetLock(handle.get(), 1, &address, &oldLock);
  std::memcpy(address, "abcd", 4);
  handles.SetLock(handle.get(), 0, &address, &oldLock);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(HandleToString(handle.get(), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "abcd");
}

}  // namespace
}  // namespace tessela::queries
