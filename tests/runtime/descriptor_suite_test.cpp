// Descriptors, lists and references through the suites a plug-in uses.
#include <algorithm>
#include <cstring>
#include <functional>

#include "suite_fixture.h"
#include "tessela/hostapp/descriptor_io.h"

namespace tessela::hostapp::testing {
namespace {

class DescriptorSuiteTest : public SuiteTest {
 protected:
  // One descriptor holding every value type, keys put in this order.
  PIActionDescriptor FillEveryType() {
    PIActionDescriptor d = NewDescriptor();
    PIActionDescriptor inner = NewDescriptor();
    d_->PutString(inner, C("Nm  "), "inner");
    PIActionList list = nullptr;
    l_->Make(&list);
    l_->PutInteger(list, 7);
    l_->PutString(list, "seven");
    PIActionReference ref = nullptr;
    r_->Make(&ref);
    r_->PutProperty(ref, C("Prpr"), C("HstN"));
    r_->PutEnumerated(ref, C("capp"), C("Ordn"), C("Trgt"));
    Handle alias = handles_->New(12);
    void* p = nullptr;
    handles_->SetLock(alias, 1, &p, nullptr);
    std::memcpy(p, "/tmp/a b.tif", 12);
    handles_->SetLock(alias, 0, &p, nullptr);
    const uint8_t bytes[] = {0, 1, 2, 0xFF, 0};

    EXPECT_EQ(d_->PutInteger(d, C("Intg"), -42), 0);
    EXPECT_EQ(d_->PutFloat(d, C("Flt "), 2.5), 0);
    EXPECT_EQ(d_->PutUnitFloat(d, C("Rds "), C("#Pxl"), 1.25), 0);
    EXPECT_EQ(d_->PutString(d, C("Txt "), "caf\xE9 \"x\""), 0);
    EXPECT_EQ(d_->PutBoolean(d, C("Bool"), 5), 0);
    EXPECT_EQ(d_->PutList(d, C("List"), list), 0);
    EXPECT_EQ(d_->PutObject(d, C("Objc"), C("Lyr "), inner), 0);
    EXPECT_EQ(d_->PutGlobalObject(d, C("GlbO"), C("Dcmn"), inner), 0);
    EXPECT_EQ(d_->PutEnumerated(d, C("Md  "), C("BlnM"), C("Mltp")), 0);
    EXPECT_EQ(d_->PutReference(d, C("null"), ref), 0);
    EXPECT_EQ(d_->PutClass(d, C("Clss"), C("Chnl")), 0);
    EXPECT_EQ(d_->PutGlobalClass(d, C("GlbC"), C("Dcmn")), 0);
    EXPECT_EQ(d_->PutAlias(d, C("In  "), alias), 0);
    EXPECT_EQ(d_->PutData(d, StringIDToTypeID("rawBytes"), sizeof bytes, bytes), 0);
    // The values were copied: freeing the originals changes nothing.
    d_->Free(inner);
    l_->Free(list);
    r_->Free(ref);
    handles_->Dispose(alias);
    return d;
  }

  void CheckEveryType(PIActionDescriptor d) {
    const TypeID keys[] = {C("Intg"), C("Flt "), C("Rds "), C("Txt "), C("Bool"), C("List"), C("Objc"),
                           C("GlbO"), C("Md  "), C("null"), C("Clss"), C("GlbC"), C("In  "),
                           StringIDToTypeID("rawBytes")};
    const TypeID types[] = {typeInteger, typeFloat,      typeUnitFloat,       typeChar,   typeBoolean,
                            typeValueList, typeObject,   typeGlobalObject,    typeEnumerated,
                            typeObjectReference, typeType, typeGlobalClass, typeAlias, typeRawData};
    uint32_t count = 0;
    ASSERT_EQ(d_->GetCount(d, &count), 0);
    ASSERT_EQ(count, std::size(keys));
    for (uint32_t i = 0; i < count; ++i) {
      TypeID key = 0, type = 0;
      EXPECT_EQ(d_->GetKey(d, i, &key), 0);
      EXPECT_EQ(key, keys[i]) << i;
      EXPECT_EQ(d_->GetType(d, key, &type), 0);
      EXPECT_EQ(type, types[i]) << FourCCText(key);
    }

    int32_t i32 = 0;
    EXPECT_EQ(d_->GetInteger(d, C("Intg"), &i32), 0);
    EXPECT_EQ(i32, -42);
    double f = 0;
    EXPECT_EQ(d_->GetFloat(d, C("Flt "), &f), 0);
    EXPECT_EQ(f, 2.5);
    TypeID unit = 0;
    EXPECT_EQ(d_->GetUnitFloat(d, C("Rds "), &unit, &f), 0);
    EXPECT_EQ(unit, C("#Pxl"));
    EXPECT_EQ(f, 1.25);
    uint32_t length = 0;
    char text[64];
    EXPECT_EQ(d_->GetStringLength(d, C("Txt "), &length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(d_->GetString(d, C("Txt "), text, sizeof text), 0);
    EXPECT_STREQ(text, "caf\xE9 \"x\"");
    EXPECT_EQ(d_->GetBoolean(d, C("Bool"), &i32), 0);
    EXPECT_EQ(i32, 1);

    PIActionList list = nullptr;
    ASSERT_EQ(d_->GetList(d, C("List"), &list), 0);
    uint32_t n = 0;
    l_->GetCount(list, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(l_->GetInteger(list, 0, &i32), 0);
    EXPECT_EQ(i32, 7);
    EXPECT_EQ(l_->GetString(list, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "seven");
    l_->Free(list);

    for (TypeID key : {C("Objc"), C("GlbO")}) {
      TypeID cls = 0;
      PIActionDescriptor inner = nullptr;
      ASSERT_EQ(d_->GetObject(d, key, &cls, &inner), 0);
      EXPECT_EQ(cls, key == C("Objc") ? C("Lyr ") : C("Dcmn"));
      EXPECT_EQ(d_->GetString(inner, C("Nm  "), text, sizeof text), 0);
      EXPECT_STREQ(text, "inner");
      d_->Free(inner);
    }

    TypeID enumType = 0, enumValue = 0;
    EXPECT_EQ(d_->GetEnumerated(d, C("Md  "), &enumType, &enumValue), 0);
    EXPECT_EQ(enumType, C("BlnM"));
    EXPECT_EQ(enumValue, C("Mltp"));

    PIActionReference ref = nullptr;
    ASSERT_EQ(d_->GetReference(d, C("null"), &ref), 0);
    TypeID form = 0, property = 0;
    EXPECT_EQ(r_->GetForm(ref, &form), 0);
    EXPECT_EQ(form, formProperty);
    EXPECT_EQ(r_->GetProperty(ref, &property), 0);
    EXPECT_EQ(property, C("HstN"));
    PIActionReference container = nullptr;
    ASSERT_EQ(r_->GetContainer(ref, &container), 0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(r_->GetEnumerated(container, &enumType, &enumValue), 0);
    EXPECT_EQ(enumValue, C("Trgt"));
    r_->Free(container);
    r_->Free(ref);

    TypeID cls = 0;
    EXPECT_EQ(d_->GetClass(d, C("Clss"), &cls), 0);
    EXPECT_EQ(cls, C("Chnl"));
    EXPECT_EQ(d_->GetGlobalClass(d, C("GlbC"), &cls), 0);
    EXPECT_EQ(cls, C("Dcmn"));

    Handle alias = nullptr;
    ASSERT_EQ(d_->GetAlias(d, C("In  "), &alias), 0);
    void* p = nullptr;
    handles_->SetLock(alias, 1, &p, nullptr);
    EXPECT_STREQ(static_cast<const char*>(p), "/tmp/a b.tif");
    handles_->SetLock(alias, 0, &p, nullptr);
    handles_->Dispose(alias);

    int32_t dataLength = 0;
    EXPECT_EQ(d_->GetDataLength(d, StringIDToTypeID("rawBytes"), &dataLength), 0);
    ASSERT_EQ(dataLength, 5);
    uint8_t data[5] = {};
    EXPECT_EQ(d_->GetData(d, StringIDToTypeID("rawBytes"), data), 0);
    EXPECT_EQ(data[3], 0xFF);
  }
};

TEST_F(DescriptorSuiteTest, EveryValueTypeKeepsItsValueAndKeyOrder) {
  PIActionDescriptor d = FillEveryType();
  CheckEveryType(d);
  d_->Free(d);
}

TEST_F(DescriptorSuiteTest, EveryValueTypeSurvivesHandleConversion) {
  PIActionDescriptor d = FillEveryType();
  Handle h = nullptr;
  ASSERT_EQ(d_->AsHandle(d, &h), 0);
  EXPECT_GT(handles_->GetSize(h), 0);
  PIActionDescriptor back = nullptr;
  ASSERT_EQ(d_->HandleToDescriptor(h, &back), 0);
  CheckEveryType(back);
  int32_t equal = 0;
  EXPECT_EQ(d_->IsEqual(d, back, &equal), 0);
  EXPECT_EQ(equal, 1);
  handles_->Dispose(h);
  d_->Free(back);
  d_->Free(d);
}

TEST_F(DescriptorSuiteTest, PuttingAnExistingKeyReplacesItInPlace) {
  PIActionDescriptor d = NewDescriptor();
  d_->PutInteger(d, C("Frst"), 1);
  d_->PutInteger(d, C("Scnd"), 2);
  d_->PutString(d, C("Frst"), "again");
  uint32_t count = 0;
  TypeID key = 0, type = 0;
  d_->GetCount(d, &count);
  EXPECT_EQ(count, 2u);
  d_->GetKey(d, 0, &key);
  EXPECT_EQ(key, C("Frst"));
  d_->GetType(d, key, &type);
  EXPECT_EQ(type, typeChar);
  EXPECT_EQ(d_->Erase(d, C("Frst")), 0);
  d_->GetKey(d, 0, &key);
  EXPECT_EQ(key, C("Scnd"));
  EXPECT_EQ(d_->Erase(d, C("Frst")), kNoSuchKey);
  d_->Free(d);
}

TEST_F(DescriptorSuiteTest, MissingKeysWrongTypesAndShortBuffersAreErrors) {
  PIActionDescriptor d = NewDescriptor();
  d_->PutString(d, C("Nm  "), "abcdef");
  int32_t i = 0;
  TypeID t = 0;
  EXPECT_EQ(d_->GetInteger(d, C("Nm  "), &i), kWrongType);
  EXPECT_EQ(d_->GetInteger(d, C("Wdth"), &i), kNoSuchKey);
  EXPECT_EQ(d_->GetType(d, C("Wdth"), &t), kNoSuchKey);
  EXPECT_EQ(d_->GetKey(d, 1, &t), kNoSuchKey);
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(d_->GetString(d, C("Nm  "), small, sizeof small), 0);
  EXPECT_STREQ(small, "abc");  // cut, and still terminated
  EXPECT_EQ(d_->GetString(d, C("Nm  "), small, 0), kBadParameter);
  d_->Free(d);
}

// Every call answers a null, freed or foreign object with an error code.
TEST_F(DescriptorSuiteTest, NullFreedAndForeignObjectsGetAnErrorCode) {
  PIActionDescriptor freed = NewDescriptor();
  d_->Free(freed);
  int foreignStorage[16] = {};
  auto foreign = reinterpret_cast<PIActionDescriptor>(foreignStorage);
  PIActionList aList = nullptr;
  l_->Make(&aList);
  auto listAsDescriptor = reinterpret_cast<PIActionDescriptor>(aList);

  for (PIActionDescriptor bad : {PIActionDescriptor(nullptr), freed, foreign, listAsDescriptor}) {
    int32_t i = 0;
    uint32_t u = 0;
    double f = 0;
    TypeID t = 0;
    char text[8];
    PIActionDescriptor outD = nullptr;
    PIActionList outL = nullptr;
    PIActionReference outR = nullptr;
    Handle outH = nullptr;
    EXPECT_EQ(d_->Free(bad), kBadParameter);
    EXPECT_EQ(d_->GetType(bad, C("Nm  "), &t), kBadParameter);
    EXPECT_EQ(d_->GetKey(bad, 0, &t), kBadParameter);
    EXPECT_EQ(d_->HasKey(bad, C("Nm  "), &i), kBadParameter);
    EXPECT_EQ(d_->GetCount(bad, &u), kBadParameter);
    EXPECT_EQ(d_->Erase(bad, C("Nm  ")), kBadParameter);
    EXPECT_EQ(d_->Clear(bad), kBadParameter);
    EXPECT_EQ(d_->PutInteger(bad, C("Nm  "), 1), kBadParameter);
    EXPECT_EQ(d_->PutString(bad, C("Nm  "), "x"), kBadParameter);
    EXPECT_EQ(d_->GetInteger(bad, C("Nm  "), &i), kBadParameter);
    EXPECT_EQ(d_->GetFloat(bad, C("Nm  "), &f), kBadParameter);
    EXPECT_EQ(d_->GetString(bad, C("Nm  "), text, sizeof text), kBadParameter);
    EXPECT_EQ(d_->GetObject(bad, C("Nm  "), &t, &outD), kBadParameter);
    EXPECT_EQ(d_->GetList(bad, C("Nm  "), &outL), kBadParameter);
    EXPECT_EQ(d_->GetReference(bad, C("Nm  "), &outR), kBadParameter);
    EXPECT_EQ(d_->AsHandle(bad, &outH), kBadParameter);
    EXPECT_EQ(d_->PutData(bad, C("Nm  "), 1, "x"), kBadParameter);
    EXPECT_EQ(r_->GetForm(reinterpret_cast<PIActionReference>(bad), &t), kBadParameter);
    if (bad != listAsDescriptor) {
      EXPECT_EQ(l_->GetCount(reinterpret_cast<PIActionList>(bad), &u), kBadParameter);
    }

    // As the value of a put into a good descriptor.
    PIActionDescriptor good = NewDescriptor();
    EXPECT_EQ(d_->PutObject(good, C("Objc"), C("Lyr "), bad), kBadParameter);
    if (bad != listAsDescriptor) {
      EXPECT_EQ(d_->PutList(good, C("List"), reinterpret_cast<PIActionList>(bad)), kBadParameter);
    }
    EXPECT_EQ(d_->PutReference(good, C("null"), reinterpret_cast<PIActionReference>(bad)), kBadParameter);
    EXPECT_EQ(d_->PutAlias(good, C("In  "), reinterpret_cast<Handle>(bad)), kBadParameter);
    EXPECT_EQ(d_->HandleToDescriptor(reinterpret_cast<Handle>(bad), &outD), kBadParameter);
    EXPECT_EQ(d_->GetCount(good, &u), 0);
    EXPECT_EQ(u, 0u);
    d_->Free(good);
  }
  // Null out-parameters and texts.
  PIActionDescriptor good = NewDescriptor();
  d_->PutInteger(good, C("Intg"), 1);
  EXPECT_EQ(d_->Make(nullptr), kBadParameter);
  EXPECT_EQ(d_->GetInteger(good, C("Intg"), nullptr), kBadParameter);
  EXPECT_EQ(d_->GetCount(good, nullptr), kBadParameter);
  EXPECT_EQ(d_->PutString(good, C("Txt "), nullptr), kBadParameter);
  EXPECT_EQ(d_->PutData(good, C("Data"), -1, "x"), kBadParameter);
  EXPECT_EQ(d_->PutData(good, C("Data"), 4, nullptr), kBadParameter);
  d_->Free(good);
  l_->Free(aList);
}

TEST_F(DescriptorSuiteTest, DamagedHandleIsRefusedNotRead) {
  PIActionDescriptor d = FillEveryType();
  Handle h = nullptr;
  ASSERT_EQ(d_->AsHandle(d, &h), 0);
  const int32_t size = handles_->GetSize(h);
  // Every shorter prefix of a good flattened descriptor is refused.
  for (int32_t cut = 0; cut < size; cut += 3) {
    Handle part = handles_->New(cut);
    void *src = nullptr, *dst = nullptr;
    handles_->SetLock(h, 1, &src, nullptr);
    handles_->SetLock(part, 1, &dst, nullptr);
    if (cut) std::memcpy(dst, src, static_cast<size_t>(cut));
    handles_->SetLock(part, 0, &dst, nullptr);
    handles_->SetLock(h, 0, &src, nullptr);
    PIActionDescriptor back = nullptr;
    EXPECT_EQ(d_->HandleToDescriptor(part, &back), kBadParameter) << cut;
    EXPECT_EQ(back, nullptr);
    handles_->Dispose(part);
  }
  handles_->Dispose(h);
  d_->Free(d);
}

TEST(DescriptorBytes, HugeCountsAndDeepNestingAreRefused) {
  // version 16, empty class name, class 'null', then a count far beyond the data.
  std::vector<uint8_t> bytes = {0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                'n', 'u', 'l', 'l', 0x7F, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(UnflattenDescriptor(bytes.data(), bytes.size()), HostFailure);

  Descriptor nested;
  for (int i = 0; i < 200; ++i) {
    Descriptor outer;
    outer.Put(TS_FOURCC('O', 'b', 'j', 'c'), Value::Object(TS_FOURCC('L', 'y', 'r', ' '), std::move(nested)));
    nested = std::move(outer);
  }
  std::vector<uint8_t> deep = FlattenDescriptor(nested);
  EXPECT_THROW(UnflattenDescriptor(deep.data(), deep.size()), HostFailure);
}

TEST(DescriptorBytes, StringIDKeysTravelAsTextAndComeBackAsTheSameID) {
  Descriptor d;
  const TypeID key = StringIDToTypeID("someKeyOfAPlugIn");
  d.Put(key, Value::Enumerated(StringIDToTypeID("someType"), StringIDToTypeID("someValue")));
  std::vector<uint8_t> bytes = FlattenDescriptor(d);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("someKeyOfAPlugIn"), std::string::npos);
  EXPECT_NE(text.find("someValue"), std::string::npos);
  Descriptor back = UnflattenDescriptor(bytes.data(), bytes.size());
  EXPECT_EQ(back, d);
}

// Texts are narrowed to 8 bits and zero-terminated: a UTF-16 unit whose low byte is
// zero ends the text, so what is read can be written and read back the same.
TEST(DescriptorBytes, AUnitThatNarrowsToZeroEndsTheText) {
  Descriptor d;
  d.Put(TS_FOURCC('N', 'm', ' ', ' '), Value::String("aXb"));
  std::vector<uint8_t> bytes = FlattenDescriptor(d);
  const uint8_t x[] = {0, 'X'};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(x), std::end(x));
  ASSERT_NE(at, bytes.end());
  at[0] = 0x47;  // U+4700
  at[1] = 0x00;
  const Descriptor read = UnflattenDescriptor(bytes.data(), bytes.size());
  std::string text;
  ASSERT_TRUE(read.GetString(TS_FOURCC('N', 'm', ' ', ' '), text));
  EXPECT_EQ(text, "a");
  const std::vector<uint8_t> again = FlattenDescriptor(read);
  EXPECT_EQ(UnflattenDescriptor(again.data(), again.size()), read);
}

class ReferenceSuiteTest : public SuiteTest {};

TEST_F(ReferenceSuiteTest, EveryFormReadsBackAndContainersWalkOutward) {
  PIActionReference ref = nullptr;
  ASSERT_EQ(r_->Make(&ref), 0);
  EXPECT_EQ(r_->PutName(ref, C("Lyr "), "Layer 1"), 0);
  EXPECT_EQ(r_->PutIndex(ref, C("Chnl"), 2), 0);
  EXPECT_EQ(r_->PutIdentifier(ref, C("Dcmn"), 77), 0);
  EXPECT_EQ(r_->PutOffset(ref, C("HstS"), -1), 0);
  EXPECT_EQ(r_->PutEnumerated(ref, C("Lyr "), C("Ordn"), C("Trgt")), 0);
  EXPECT_EQ(r_->PutProperty(ref, C("Prpr"), C("Nm  ")), 0);
  EXPECT_EQ(r_->PutClass(ref, C("capp")), 0);

  const TypeID forms[] = {formName, formIndex, formIdentifier, formOffset, formEnumerated, formProperty, formClass};
  PIActionReference current = ref;
  for (size_t i = 0; i < std::size(forms); ++i) {
    TypeID form = 0;
    ASSERT_EQ(r_->GetForm(current, &form), 0);
    EXPECT_EQ(form, forms[i]);
    uint32_t u = 0;
    int32_t offset = 0;
    TypeID a = 0, b = 0;
    char name[16];
    switch (form) {
      case formName:
        EXPECT_EQ(r_->GetNameLength(current, &u), 0);
        EXPECT_EQ(u, 7u);
        EXPECT_EQ(r_->GetName(current, name, sizeof name), 0);
        EXPECT_STREQ(name, "Layer 1");
        EXPECT_EQ(r_->GetIndex(current, &u), kWrongType);
        break;
      case formIndex:
        EXPECT_EQ(r_->GetIndex(current, &u), 0);
        EXPECT_EQ(u, 2u);
        break;
      case formIdentifier:
        EXPECT_EQ(r_->GetIdentifier(current, &u), 0);
        EXPECT_EQ(u, 77u);
        break;
      case formOffset:
        EXPECT_EQ(r_->GetOffset(current, &offset), 0);
        EXPECT_EQ(offset, -1);
        break;
      case formEnumerated:
        EXPECT_EQ(r_->GetEnumerated(current, &a, &b), 0);
        EXPECT_EQ(a, C("Ordn"));
        EXPECT_EQ(b, C("Trgt"));
        break;
      case formProperty:
        EXPECT_EQ(r_->GetProperty(current, &a), 0);
        EXPECT_EQ(a, C("Nm  "));
        break;
      case formClass:
        EXPECT_EQ(r_->GetDesiredClass(current, &a), 0);
        EXPECT_EQ(a, C("capp"));
        break;
    }
    PIActionReference next = nullptr;
    ASSERT_EQ(r_->GetContainer(current, &next), 0);
    if (current != ref) r_->Free(current);
    current = next;
    if (i + 1 < std::size(forms)) {
      ASSERT_NE(current, nullptr);
    }
  }
  EXPECT_EQ(current, nullptr);  // the outermost element has no container
  r_->Free(ref);

  PIActionReference empty = nullptr;
  r_->Make(&empty);
  TypeID form = 0;
  EXPECT_EQ(r_->GetForm(empty, &form), kNoSuchKey);
  r_->Free(empty);
  EXPECT_EQ(r_->Free(empty), kBadParameter);
}

class ListSuiteTest : public SuiteTest {};

TEST_F(ListSuiteTest, ListsHoldEveryTypeByIndexAndRefuseBadIndexes) {
  PIActionList list = nullptr, inner = nullptr;
  ASSERT_EQ(l_->Make(&list), 0);
  l_->Make(&inner);
  l_->PutBoolean(inner, 0);
  PIActionDescriptor obj = NewDescriptor();
  d_->PutInteger(obj, C("Vl  "), 3);
  PIActionReference ref = nullptr;
  r_->Make(&ref);
  r_->PutClass(ref, C("Dcmn"));
  Handle alias = handles_->New(0);
  const uint8_t raw[] = {9, 8};

  EXPECT_EQ(l_->PutInteger(list, 1), 0);
  EXPECT_EQ(l_->PutFloat(list, 0.5), 0);
  EXPECT_EQ(l_->PutUnitFloat(list, C("#Prc"), 50), 0);
  EXPECT_EQ(l_->PutString(list, "s"), 0);
  EXPECT_EQ(l_->PutBoolean(list, 1), 0);
  EXPECT_EQ(l_->PutList(list, inner), 0);
  EXPECT_EQ(l_->PutObject(list, C("hVal"), obj), 0);
  EXPECT_EQ(l_->PutGlobalObject(list, C("hVal"), obj), 0);
  EXPECT_EQ(l_->PutEnumerated(list, C("Chnl"), C("Rd  ")), 0);
  EXPECT_EQ(l_->PutReference(list, ref), 0);
  EXPECT_EQ(l_->PutClass(list, C("Lyr ")), 0);
  EXPECT_EQ(l_->PutGlobalClass(list, C("Lyr ")), 0);
  EXPECT_EQ(l_->PutAlias(list, alias), 0);
  EXPECT_EQ(l_->PutData(list, sizeof raw, raw), 0);

  const TypeID types[] = {typeInteger, typeFloat, typeUnitFloat, typeChar, typeBoolean, typeValueList,
                          typeObject, typeGlobalObject, typeEnumerated, typeObjectReference, typeType,
                          typeGlobalClass, typeAlias, typeRawData};
  uint32_t count = 0;
  l_->GetCount(list, &count);
  ASSERT_EQ(count, std::size(types));
  for (uint32_t i = 0; i < count; ++i) {
    TypeID t = 0;
    EXPECT_EQ(l_->GetType(list, i, &t), 0);
    EXPECT_EQ(t, types[i]) << i;
  }
  TypeID cls = 0, unit = 0;
  double f = 0;
  int32_t v = 0;
  PIActionDescriptor got = nullptr;
  EXPECT_EQ(l_->GetUnitFloat(list, 2, &unit, &f), 0);
  EXPECT_EQ(unit, C("#Prc"));
  EXPECT_EQ(f, 50);
  EXPECT_EQ(l_->GetObject(list, 6, &cls, &got), 0);
  EXPECT_EQ(cls, C("hVal"));
  EXPECT_EQ(d_->GetInteger(got, C("Vl  "), &v), 0);
  EXPECT_EQ(v, 3);
  d_->Free(got);
  int32_t length = 0;
  uint8_t back[2] = {};
  EXPECT_EQ(l_->GetDataLength(list, 13, &length), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(l_->GetData(list, 13, back), 0);
  EXPECT_EQ(back[1], 8);

  EXPECT_EQ(l_->GetInteger(list, count, &v), kNoSuchKey);
  EXPECT_EQ(l_->GetInteger(list, 1, &v), kWrongType);
  EXPECT_EQ(l_->PutList(list, list), 0);  // a copy of itself, as it was
  l_->GetCount(list, &count);
  EXPECT_EQ(count, std::size(types) + 1);

  l_->Free(inner);
  l_->Free(list);
  d_->Free(obj);
  r_->Free(ref);
  handles_->Dispose(alias);
  EXPECT_EQ(l_->Free(list), kBadParameter);
}

}  // namespace
}  // namespace tessela::hostapp::testing
