// Helpers shared by the suite implementations: finding the live object behind an
// opaque pointer, and the checks every suite call starts with.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "internals.h"

namespace tessela::hostapp::suites {

inline Descriptor* FindDescriptor(const void* p) {
  Host::Internals* in = ServedInternals();
  return in && p ? in->descriptors.Find(p) : nullptr;
}
inline Reference* FindReference(const void* p) {
  Host::Internals* in = ServedInternals();
  return in && p ? in->references.Find(p) : nullptr;
}
inline List* FindList(const void* p) {
  Host::Internals* in = ServedInternals();
  return in && p ? in->lists.Find(p) : nullptr;
}
inline TsHandleRec* FindHandle(const void* p) {
  Host::Internals* in = ServedInternals();
  return in && p ? in->handles.Find(p) : nullptr;
}
inline TsZString* FindZString(const void* p) {
  Host::Internals* in = ServedInternals();
  return in && p ? in->strings.Find(p) : nullptr;
}

// New live objects handed to a plug-in (the plug-in frees them).
inline PIActionDescriptor NewDescriptor(Descriptor d) {
  return reinterpret_cast<PIActionDescriptor>(
      ServedInternals()->descriptors.Add(std::make_unique<Descriptor>(std::move(d))));
}
inline PIActionReference NewReference(Reference r) {
  return reinterpret_cast<PIActionReference>(
      ServedInternals()->references.Add(std::make_unique<Reference>(std::move(r))));
}
inline PIActionList NewList(List l) {
  return reinterpret_cast<PIActionList>(
      ServedInternals()->lists.Add(std::make_unique<List>(std::move(l))));
}
inline Handle NewHandle(const void* bytes, size_t size) {
  auto h = std::make_unique<TsHandleRec>();
  if (bytes != nullptr) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    h->bytes.assign(p, p + size);
  } else {
    h->bytes.resize(size);
  }
  return reinterpret_cast<Handle>(ServedInternals()->handles.Add(std::move(h)));
}

// The text of an alias handle: the bytes up to the first zero.
inline std::string HandleText(const TsHandleRec& h) {
  if (h.bytes.empty()) return {};
  const char* p = reinterpret_cast<const char*>(h.bytes.data());
  return std::string(p, strnlen(p, h.bytes.size()));
}

// Copies text into a caller buffer of maxLength bytes including the terminator; a
// longer text is cut.
inline SPErr CopyOut(const std::string& text, char* out, size_t maxLength) {
  if (out == nullptr || maxLength == 0) return kBadParameter;
  size_t n = std::min(text.size(), maxLength - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return kNoErr;
}

// A value's type as a kind: the getters accept the object and class variants alike.
inline bool TypeMatches(TypeID actual, TypeID wanted) {
  if (actual == wanted) return true;
  auto isObject = [](TypeID t) { return t == typeObject || t == typeGlobalObject; };
  auto isClass = [](TypeID t) { return t == typeType || t == typeGlobalClass; };
  return (isObject(actual) && isObject(wanted)) || (isClass(actual) && isClass(wanted));
}

// Converts a value put by a plug-in: objects, lists and references are copied.
Value ValueFromList(PIActionList list, SPErr& err);
Value ValueFromObject(TypeID type, TypeID cls, PIActionDescriptor object, SPErr& err);
Value ValueFromReference(PIActionReference ref, SPErr& err);
Value ValueFromAlias(Handle alias, SPErr& err);

// Hands a value of a descriptor or list back through the getters' out parameters.
SPErr GetObjectOut(const Value& v, TypeID* cls, PIActionDescriptor* out);
SPErr GetListOut(const Value& v, PIActionList* out);
SPErr GetReferenceOut(const Value& v, PIActionReference* out);
SPErr GetAliasOut(const Value& v, Handle* out);

}  // namespace tessela::hostapp::suites
