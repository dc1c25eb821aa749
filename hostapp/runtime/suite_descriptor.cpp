// The action descriptor suite.
#include "suite_support.h"
#include "tessela/hostapp/descriptor_io.h"

namespace tessela::hostapp::suites {

Value ValueFromList(PIActionList list, SPErr& err) {
  const List* l = FindList(list);
  if (!l) {
    err = kBadParameter;
    return {};
  }
  return Value::ListOf(l->Clone());
}

Value ValueFromObject(TypeID type, TypeID cls, PIActionDescriptor object, SPErr& err) {
  const Descriptor* d = FindDescriptor(object);
  if (!d) {
    err = kBadParameter;
    return {};
  }
  return type == typeGlobalObject ? Value::GlobalObject(cls, d->Clone()) : Value::Object(cls, d->Clone());
}

Value ValueFromReference(PIActionReference ref, SPErr& err) {
  const Reference* r = FindReference(ref);
  if (!r) {
    err = kBadParameter;
    return {};
  }
  return Value::Ref(*r);
}

Value ValueFromAlias(Handle alias, SPErr& err) {
  const TsHandleRec* h = FindHandle(alias);
  if (!h) {
    err = kBadParameter;
    return {};
  }
  return Value::Alias(HandleText(*h));
}

SPErr GetObjectOut(const Value& v, TypeID* cls, PIActionDescriptor* out) {
  if (!out) return kBadParameter;
  if (cls) *cls = v.classID;
  *out = NewDescriptor(v.object ? v.object->Clone() : Descriptor());
  return kNoErr;
}

SPErr GetListOut(const Value& v, PIActionList* out) {
  if (!out) return kBadParameter;
  *out = NewList(v.list ? v.list->Clone() : List());
  return kNoErr;
}

SPErr GetReferenceOut(const Value& v, PIActionReference* out) {
  if (!out) return kBadParameter;
  *out = NewReference(v.reference ? *v.reference : Reference());
  return kNoErr;
}

SPErr GetAliasOut(const Value& v, Handle* out) {
  if (!out) return kBadParameter;
  *out = NewHandle(v.text.c_str(), v.text.size() + 1);
  return kNoErr;
}

namespace {

using PD = PIActionDescriptor;

// Puts a value under a key of a live descriptor.
template <typename MakeValue>
SPErr PutValue(PD d, TypeID key, MakeValue make) {
  return Guarded([&]() -> SPErr {
    Descriptor* desc = FindDescriptor(d);
    if (!desc) return kBadParameter;
    SPErr err = kNoErr;
    Value v = make(err);
    if (err != kNoErr) return err;
    desc->Put(key, std::move(v));
    return kNoErr;
  });
}

// Reads the value under a key when it has the wanted type.
template <typename Read>
SPErr GetValue(PD d, TypeID key, TypeID wanted, Read read) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc) return kBadParameter;
    const Value* v = desc->Find(key);
    if (!v) return kNoSuchKey;
    if (!TypeMatches(v->type, wanted)) return kWrongType;
    return read(*v);
  });
}

SPErr Make(PD* out) {
  return Guarded([&]() -> SPErr {
    if (!out || !ServedInternals()) return kBadParameter;
    *out = NewDescriptor(Descriptor());
    return kNoErr;
  });
}

SPErr Free(PD d) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!in || !d || !in->descriptors.Free(d)) return kBadParameter;
    return kNoErr;
  });
}

SPErr GetType(PD d, TypeID key, TypeID* type) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc || !type) return kBadParameter;
    const Value* v = desc->Find(key);
    if (!v) return kNoSuchKey;
    *type = v->type;
    return kNoErr;
  });
}

SPErr GetKey(PD d, uint32_t index, TypeID* key) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc || !key) return kBadParameter;
    if (index >= desc->Count()) return kNoSuchKey;
    *key = desc->Items()[index].first;
    return kNoErr;
  });
}

SPErr HasKey(PD d, TypeID key, int32_t* has) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc || !has) return kBadParameter;
    *has = desc->Has(key) ? 1 : 0;
    return kNoErr;
  });
}

SPErr GetCount(PD d, uint32_t* count) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc || !count) return kBadParameter;
    *count = static_cast<uint32_t>(desc->Count());
    return kNoErr;
  });
}

SPErr IsEqual(PD a, PD b, int32_t* equal) {
  return Guarded([&]() -> SPErr {
    const Descriptor* da = FindDescriptor(a);
    const Descriptor* db = FindDescriptor(b);
    if (!da || !db || !equal) return kBadParameter;
    *equal = *da == *db ? 1 : 0;
    return kNoErr;
  });
}

SPErr Erase(PD d, TypeID key) {
  return Guarded([&]() -> SPErr {
    Descriptor* desc = FindDescriptor(d);
    if (!desc) return kBadParameter;
    return desc->Erase(key) ? kNoErr : kNoSuchKey;
  });
}

SPErr Clear(PD d) {
  return Guarded([&]() -> SPErr {
    Descriptor* desc = FindDescriptor(d);
    if (!desc) return kBadParameter;
    desc->Clear();
    return kNoErr;
  });
}

SPErr PutInteger(PD d, TypeID key, int32_t value) {
  return PutValue(d, key, [&](SPErr&) { return Value::Integer(value); });
}
SPErr PutFloat(PD d, TypeID key, double value) {
  return PutValue(d, key, [&](SPErr&) { return Value::Float(value); });
}
SPErr PutUnitFloat(PD d, TypeID key, TypeID unit, double value) {
  return PutValue(d, key, [&](SPErr&) { return Value::UnitFloat(unit, value); });
}
SPErr PutString(PD d, TypeID key, const char* text) {
  return PutValue(d, key, [&](SPErr& err) {
    if (!text) {
      err = kBadParameter;
      return Value();
    }
    return Value::String(text);
  });
}
SPErr PutBoolean(PD d, TypeID key, int32_t value) {
  return PutValue(d, key, [&](SPErr&) { return Value::Boolean(value != 0); });
}
SPErr PutList(PD d, TypeID key, PIActionList list) {
  return PutValue(d, key, [&](SPErr& err) { return ValueFromList(list, err); });
}
SPErr PutObject(PD d, TypeID key, TypeID cls, PD value) {
  return PutValue(d, key, [&](SPErr& err) { return ValueFromObject(typeObject, cls, value, err); });
}
SPErr PutGlobalObject(PD d, TypeID key, TypeID cls, PD value) {
  return PutValue(d, key, [&](SPErr& err) { return ValueFromObject(typeGlobalObject, cls, value, err); });
}
SPErr PutEnumerated(PD d, TypeID key, TypeID type, TypeID value) {
  return PutValue(d, key, [&](SPErr&) { return Value::Enumerated(type, value); });
}
SPErr PutReference(PD d, TypeID key, PIActionReference ref) {
  return PutValue(d, key, [&](SPErr& err) { return ValueFromReference(ref, err); });
}
SPErr PutClass(PD d, TypeID key, TypeID cls) {
  return PutValue(d, key, [&](SPErr&) { return Value::Class(cls); });
}
SPErr PutGlobalClass(PD d, TypeID key, TypeID cls) {
  return PutValue(d, key, [&](SPErr&) { return Value::GlobalClass(cls); });
}
SPErr PutAlias(PD d, TypeID key, Handle alias) {
  return PutValue(d, key, [&](SPErr& err) { return ValueFromAlias(alias, err); });
}

SPErr GetInteger(PD d, TypeID key, int32_t* value) {
  if (!value) return kBadParameter;
  return GetValue(d, key, typeInteger, [&](const Value& v) { *value = v.integer; return SPErr(kNoErr); });
}
SPErr GetFloat(PD d, TypeID key, double* value) {
  if (!value) return kBadParameter;
  return GetValue(d, key, typeFloat, [&](const Value& v) { *value = v.number; return SPErr(kNoErr); });
}
SPErr GetUnitFloat(PD d, TypeID key, TypeID* unit, double* value) {
  if (!value) return kBadParameter;
  return GetValue(d, key, typeUnitFloat, [&](const Value& v) {
    if (unit) *unit = v.unit;
    *value = v.number;
    return SPErr(kNoErr);
  });
}
SPErr GetStringLength(PD d, TypeID key, uint32_t* length) {
  if (!length) return kBadParameter;
  return GetValue(d, key, typeChar, [&](const Value& v) {
    *length = static_cast<uint32_t>(v.text.size());
    return SPErr(kNoErr);
  });
}
SPErr GetString(PD d, TypeID key, char* text, uint32_t maxLength) {
  if (!text || maxLength == 0) return kBadParameter;
  return GetValue(d, key, typeChar, [&](const Value& v) { return CopyOut(v.text, text, maxLength); });
}
SPErr GetBoolean(PD d, TypeID key, int32_t* value) {
  if (!value) return kBadParameter;
  return GetValue(d, key, typeBoolean, [&](const Value& v) { *value = v.integer ? 1 : 0; return SPErr(kNoErr); });
}
SPErr GetList(PD d, TypeID key, PIActionList* list) {
  return GetValue(d, key, typeValueList, [&](const Value& v) { return GetListOut(v, list); });
}
SPErr GetObject(PD d, TypeID key, TypeID* cls, PD* value) {
  return GetValue(d, key, typeObject, [&](const Value& v) { return GetObjectOut(v, cls, value); });
}
SPErr GetGlobalObject(PD d, TypeID key, TypeID* cls, PD* value) {
  return GetValue(d, key, typeGlobalObject, [&](const Value& v) { return GetObjectOut(v, cls, value); });
}
SPErr GetEnumerated(PD d, TypeID key, TypeID* type, TypeID* value) {
  if (!value) return kBadParameter;
  return GetValue(d, key, typeEnumerated, [&](const Value& v) {
    if (type) *type = v.enumType;
    *value = v.enumValue;
    return SPErr(kNoErr);
  });
}
SPErr GetReference(PD d, TypeID key, PIActionReference* ref) {
  return GetValue(d, key, typeObjectReference, [&](const Value& v) { return GetReferenceOut(v, ref); });
}
SPErr GetClass(PD d, TypeID key, TypeID* cls) {
  if (!cls) return kBadParameter;
  return GetValue(d, key, typeType, [&](const Value& v) { *cls = v.classID; return SPErr(kNoErr); });
}
SPErr GetGlobalClass(PD d, TypeID key, TypeID* cls) {
  if (!cls) return kBadParameter;
  return GetValue(d, key, typeGlobalClass, [&](const Value& v) { *cls = v.classID; return SPErr(kNoErr); });
}
SPErr GetAlias(PD d, TypeID key, Handle* alias) {
  return GetValue(d, key, typeAlias, [&](const Value& v) { return GetAliasOut(v, alias); });
}

SPErr AsHandle(PD d, Handle* out) {
  return Guarded([&]() -> SPErr {
    const Descriptor* desc = FindDescriptor(d);
    if (!desc || !out) return kBadParameter;
    std::vector<uint8_t> bytes = FlattenDescriptor(*desc);
    *out = NewHandle(bytes.data(), bytes.size());
    return kNoErr;
  });
}

SPErr HandleToDescriptor(Handle h, PD* out) {
  return Guarded([&]() -> SPErr {
    const TsHandleRec* handle = FindHandle(h);
    if (!handle || !out) return kBadParameter;
    Descriptor d = UnflattenDescriptor(handle->bytes.data(), handle->bytes.size());
    *out = NewDescriptor(std::move(d));
    return kNoErr;
  });
}

SPErr PutData(PD d, TypeID key, int32_t length, const void* data) {
  return PutValue(d, key, [&](SPErr& err) {
    if (length < 0 || (length > 0 && !data)) {
      err = kBadParameter;
      return Value();
    }
    const auto* p = static_cast<const uint8_t*>(data);
    return Value::Data(length ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>());
  });
}
SPErr GetDataLength(PD d, TypeID key, int32_t* length) {
  if (!length) return kBadParameter;
  return GetValue(d, key, typeRawData, [&](const Value& v) {
    *length = static_cast<int32_t>(v.data.size());
    return SPErr(kNoErr);
  });
}
SPErr GetData(PD d, TypeID key, void* data) {
  return GetValue(d, key, typeRawData, [&](const Value& v) -> SPErr {
    if (v.data.empty()) return kNoErr;
    if (!data) return kBadParameter;
    std::memcpy(data, v.data.data(), v.data.size());
    return kNoErr;
  });
}

const PSActionDescriptorProcs kProcs = {
    Make, Free, GetType, GetKey, HasKey, GetCount, IsEqual, Erase, Clear,
    PutInteger, PutFloat, PutUnitFloat, PutString, PutBoolean, PutList, PutObject,
    PutGlobalObject, PutEnumerated, PutReference, PutClass, PutGlobalClass, PutAlias,
    GetInteger, GetFloat, GetUnitFloat, GetStringLength, GetString, GetBoolean, GetList,
    GetObject, GetGlobalObject, GetEnumerated, GetReference, GetClass, GetGlobalClass, GetAlias,
    NotImplemented, NotImplemented, NotImplemented,
    AsHandle, HandleToDescriptor,
    NotImplemented, NotImplemented,
    PutData, GetDataLength, GetData,
};

}  // namespace
}  // namespace tessela::hostapp::suites

namespace tessela::hostapp {
const PSActionDescriptorProcs* DescriptorProcs() { return &suites::kProcs; }
}  // namespace tessela::hostapp
