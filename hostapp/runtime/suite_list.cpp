// The action list suite: values without keys, in the order they were put.
#include "suite_support.h"

namespace tessela::hostapp::suites {
namespace {

using PL = PIActionList;
using PD = PIActionDescriptor;

template <typename MakeValue>
SPErr Append(PL l, MakeValue make) {
  return Guarded([&]() -> SPErr {
    List* list = FindList(l);
    if (!list) return kBadParameter;
    SPErr err = kNoErr;
    Value v = make(err);
    if (err != kNoErr) return err;
    list->Append(std::move(v));
    return kNoErr;
  });
}

template <typename Read>
SPErr At(PL l, uint32_t index, TypeID wanted, Read read) {
  return Guarded([&]() -> SPErr {
    const List* list = FindList(l);
    if (!list) return kBadParameter;
    if (index >= list->Count()) return kNoSuchKey;
    const Value& v = list->At(index);
    if (!TypeMatches(v.type, wanted)) return kWrongType;
    return read(v);
  });
}

SPErr Make(PL* out) {
  return Guarded([&]() -> SPErr {
    if (!out || !ServedInternals()) return kBadParameter;
    *out = NewList(List());
    return kNoErr;
  });
}

SPErr Free(PL l) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!in || !l || !in->lists.Free(l)) return kBadParameter;
    return kNoErr;
  });
}

SPErr GetType(PL l, uint32_t index, TypeID* type) {
  return Guarded([&]() -> SPErr {
    const List* list = FindList(l);
    if (!list || !type) return kBadParameter;
    if (index >= list->Count()) return kNoSuchKey;
    *type = list->At(index).type;
    return kNoErr;
  });
}

SPErr GetCount(PL l, uint32_t* count) {
  return Guarded([&]() -> SPErr {
    const List* list = FindList(l);
    if (!list || !count) return kBadParameter;
    *count = static_cast<uint32_t>(list->Count());
    return kNoErr;
  });
}

SPErr PutInteger(PL l, int32_t value) {
  return Append(l, [&](SPErr&) { return Value::Integer(value); });
}
SPErr PutFloat(PL l, double value) {
  return Append(l, [&](SPErr&) { return Value::Float(value); });
}
SPErr PutUnitFloat(PL l, TypeID unit, double value) {
  return Append(l, [&](SPErr&) { return Value::UnitFloat(unit, value); });
}
SPErr PutString(PL l, const char* text) {
  return Append(l, [&](SPErr& err) {
    if (!text) {
      err = kBadParameter;
      return Value();
    }
    return Value::String(text);
  });
}
SPErr PutBoolean(PL l, int32_t value) {
  return Append(l, [&](SPErr&) { return Value::Boolean(value != 0); });
}
SPErr PutList(PL l, PL value) {
  return Append(l, [&](SPErr& err) { return ValueFromList(value, err); });
}
SPErr PutObject(PL l, TypeID cls, PD value) {
  return Append(l, [&](SPErr& err) { return ValueFromObject(typeObject, cls, value, err); });
}
SPErr PutGlobalObject(PL l, TypeID cls, PD value) {
  return Append(l, [&](SPErr& err) { return ValueFromObject(typeGlobalObject, cls, value, err); });
}
SPErr PutEnumerated(PL l, TypeID type, TypeID value) {
  return Append(l, [&](SPErr&) { return Value::Enumerated(type, value); });
}
SPErr PutReference(PL l, PIActionReference value) {
  return Append(l, [&](SPErr& err) { return ValueFromReference(value, err); });
}
SPErr PutClass(PL l, TypeID cls) {
  return Append(l, [&](SPErr&) { return Value::Class(cls); });
}
SPErr PutGlobalClass(PL l, TypeID cls) {
  return Append(l, [&](SPErr&) { return Value::GlobalClass(cls); });
}
SPErr PutAlias(PL l, Handle alias) {
  return Append(l, [&](SPErr& err) { return ValueFromAlias(alias, err); });
}

SPErr GetInteger(PL l, uint32_t i, int32_t* value) {
  if (!value) return kBadParameter;
  return At(l, i, typeInteger, [&](const Value& v) { *value = v.integer; return SPErr(kNoErr); });
}
SPErr GetFloat(PL l, uint32_t i, double* value) {
  if (!value) return kBadParameter;
  return At(l, i, typeFloat, [&](const Value& v) { *value = v.number; return SPErr(kNoErr); });
}
SPErr GetUnitFloat(PL l, uint32_t i, TypeID* unit, double* value) {
  if (!value) return kBadParameter;
  return At(l, i, typeUnitFloat, [&](const Value& v) {
    if (unit) *unit = v.unit;
    *value = v.number;
    return SPErr(kNoErr);
  });
}
SPErr GetStringLength(PL l, uint32_t i, uint32_t* length) {
  if (!length) return kBadParameter;
  return At(l, i, typeChar, [&](const Value& v) {
    *length = static_cast<uint32_t>(v.text.size());
    return SPErr(kNoErr);
  });
}
SPErr GetString(PL l, uint32_t i, char* text, uint32_t maxLength) {
  if (!text || maxLength == 0) return kBadParameter;
  return At(l, i, typeChar, [&](const Value& v) { return CopyOut(v.text, text, maxLength); });
}
SPErr GetBoolean(PL l, uint32_t i, int32_t* value) {
  if (!value) return kBadParameter;
  return At(l, i, typeBoolean, [&](const Value& v) { *value = v.integer ? 1 : 0; return SPErr(kNoErr); });
}
SPErr GetList(PL l, uint32_t i, PL* value) {
  return At(l, i, typeValueList, [&](const Value& v) { return GetListOut(v, value); });
}
SPErr GetObject(PL l, uint32_t i, TypeID* cls, PD* value) {
  return At(l, i, typeObject, [&](const Value& v) { return GetObjectOut(v, cls, value); });
}
SPErr GetGlobalObject(PL l, uint32_t i, TypeID* cls, PD* value) {
  return At(l, i, typeGlobalObject, [&](const Value& v) { return GetObjectOut(v, cls, value); });
}
SPErr GetEnumerated(PL l, uint32_t i, TypeID* type, TypeID* value) {
  if (!value) return kBadParameter;
  return At(l, i, typeEnumerated, [&](const Value& v) {
    if (type) *type = v.enumType;
    *value = v.enumValue;
    return SPErr(kNoErr);
  });
}
SPErr GetReference(PL l, uint32_t i, PIActionReference* value) {
  return At(l, i, typeObjectReference, [&](const Value& v) { return GetReferenceOut(v, value); });
}
SPErr GetClass(PL l, uint32_t i, TypeID* cls) {
  if (!cls) return kBadParameter;
  return At(l, i, typeType, [&](const Value& v) { *cls = v.classID; return SPErr(kNoErr); });
}
SPErr GetGlobalClass(PL l, uint32_t i, TypeID* cls) {
  if (!cls) return kBadParameter;
  return At(l, i, typeGlobalClass, [&](const Value& v) { *cls = v.classID; return SPErr(kNoErr); });
}
SPErr GetAlias(PL l, uint32_t i, Handle* alias) {
  return At(l, i, typeAlias, [&](const Value& v) { return GetAliasOut(v, alias); });
}

SPErr PutData(PL l, int32_t length, const void* data) {
  return Append(l, [&](SPErr& err) {
    if (length < 0 || (length > 0 && !data)) {
      err = kBadParameter;
      return Value();
    }
    const auto* p = static_cast<const uint8_t*>(data);
    return Value::Data(length ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>());
  });
}
SPErr GetDataLength(PL l, uint32_t i, int32_t* length) {
  if (!length) return kBadParameter;
  return At(l, i, typeRawData, [&](const Value& v) {
    *length = static_cast<int32_t>(v.data.size());
    return SPErr(kNoErr);
  });
}
SPErr GetData(PL l, uint32_t i, void* data) {
  return At(l, i, typeRawData, [&](const Value& v) -> SPErr {
    if (v.data.empty()) return kNoErr;
    if (!data) return kBadParameter;
    std::memcpy(data, v.data.data(), v.data.size());
    return kNoErr;
  });
}

const PSActionListProcs kProcs = {
    Make, Free, GetType, GetCount,
    PutInteger, PutFloat, PutUnitFloat, PutString, PutBoolean, PutList, PutObject,
    PutGlobalObject, PutEnumerated, PutReference, PutClass, PutGlobalClass, PutAlias,
    GetInteger, GetFloat, GetUnitFloat, GetStringLength, GetString, GetBoolean, GetList,
    GetObject, GetGlobalObject, GetEnumerated, GetReference, GetClass, GetGlobalClass, GetAlias,
    NotImplemented, NotImplemented,
    PutData, GetDataLength, GetData,
};

}  // namespace
}  // namespace tessela::hostapp::suites

namespace tessela::hostapp {
const PSActionListProcs* ListProcs() { return &suites::kProcs; }
}  // namespace tessela::hostapp
