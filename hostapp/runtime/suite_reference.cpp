// The action reference suite. The first element put is the one designated; the
// following ones are its containers.
#include "suite_support.h"

namespace tessela::hostapp::suites {
namespace {

using PR = PIActionReference;

// Shared path of the readers: finds the live reference and hands its front element to f. An
// unknown or null reference ends as kBadParameter and an empty one as kNoSuchKey, so f may count
// on an element being there.
template <typename F>
SPErr WithFront(PR r, F f) {
  return Guarded([&]() -> SPErr {
    const Reference* ref = FindReference(r);
    if (!ref) return kBadParameter;
    if (ref->Empty()) return kNoSuchKey;
    return f(ref->Front());
  });
}

// Adds the form check to WithFront, because each getter built on it reads a field that belongs to
// one form. GetIndex on a formName element returns kWrongType and leaves the caller's variable
// untouched.
template <typename F>
SPErr WithForm(PR r, TypeID form, F f) {
  return WithFront(r, [&](const RefElement& e) -> SPErr {
    if (e.form != form) return kWrongType;
    return f(e);
  });
}

// Appends through the reference's own Put methods, so both sides build elements alike.
template <typename F>
SPErr Put(PR r, F put) {
  return Guarded([&]() -> SPErr {
    Reference* ref = FindReference(r);
    if (!ref) return kBadParameter;
    put(*ref);
    return kNoErr;
  });
}

SPErr Make(PR* out) {
  return Guarded([&]() -> SPErr {
    // ServedInternals is tested here because NewReference uses its result without a check.
    if (!out || !ServedInternals()) return kBadParameter;
    *out = NewReference(Reference());
    return kNoErr;
  });
}

SPErr Free(PR r) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!in || !r || !in->references.Free(r)) return kBadParameter;
    return kNoErr;
  });
}

SPErr GetForm(PR r, TypeID* form) {
  if (!form) return kBadParameter;
  // No form is demanded here, so a caller can ask for the form first and then pick the getter that
  // fits.
  return WithFront(r, [&](const RefElement& e) { *form = e.form; return SPErr(kNoErr); });
}

SPErr GetDesiredClass(PR r, TypeID* cls) {
  if (!cls) return kBadParameter;
  return WithFront(r, [&](const RefElement& e) { *cls = e.desiredClass; return SPErr(kNoErr); });
}

SPErr PutName(PR r, TypeID cls, const char* name) {
  if (!name) return kBadParameter;
  return Put(r, [&](Reference& ref) { ref.PutName(cls, name); });
}

SPErr PutIndex(PR r, TypeID cls, uint32_t index) {
  return Put(r, [&](Reference& ref) { ref.PutIndex(cls, index); });
}

SPErr PutIdentifier(PR r, TypeID cls, uint32_t id) {
  return Put(r, [&](Reference& ref) { ref.PutIdentifier(cls, id); });
}

SPErr PutOffset(PR r, TypeID cls, int32_t offset) {
  return Put(r, [&](Reference& ref) { ref.PutOffset(cls, offset); });
}

SPErr PutEnumerated(PR r, TypeID cls, TypeID type, TypeID value) {
  return Put(r, [&](Reference& ref) { ref.PutEnumerated(cls, type, value); });
}

SPErr PutProperty(PR r, TypeID cls, TypeID property) {
  return Put(r, [&](Reference& ref) { ref.PutProperty(cls, property); });
}

SPErr PutClass(PR r, TypeID cls) {
  return Put(r, [&](Reference& ref) { ref.PutClass(cls); });
}

// The length leaves out the terminator, so GetName needs a buffer of one more: for "Paper" this
// gives 5, and a maxLength of 5 would return "Pape".
SPErr GetNameLength(PR r, uint32_t* length) {
  if (!length) return kBadParameter;
  return WithForm(r, formName, [&](const RefElement& e) {
    *length = static_cast<uint32_t>(e.name.size());
    return SPErr(kNoErr);
  });
}

// A buffer that is too short is no error: CopyOut cuts the text, ends it with a zero and still
// returns kNoErr.
SPErr GetName(PR r, char* name, uint32_t maxLength) {
  if (!name || maxLength == 0) return kBadParameter;
  return WithForm(r, formName, [&](const RefElement& e) { return CopyOut(e.name, name, maxLength); });
}

SPErr GetIndex(PR r, uint32_t* index) {
  if (!index) return kBadParameter;
  return WithForm(r, formIndex, [&](const RefElement& e) { *index = e.index; return SPErr(kNoErr); });
}

SPErr GetIdentifier(PR r, uint32_t* id) {
  if (!id) return kBadParameter;
  return WithForm(r, formIdentifier, [&](const RefElement& e) { *id = e.identifier; return SPErr(kNoErr); });
}

SPErr GetOffset(PR r, int32_t* offset) {
  if (!offset) return kBadParameter;
  return WithForm(r, formOffset, [&](const RefElement& e) { *offset = e.offset; return SPErr(kNoErr); });
}

SPErr GetEnumerated(PR r, TypeID* type, TypeID* value) {
  // Only value is required; a caller that has no use for the enumeration's type may pass null for
  // it.
  if (!value) return kBadParameter;
  return WithForm(r, formEnumerated, [&](const RefElement& e) {
    if (type) *type = e.enumType;
    *value = e.enumValue;
    return SPErr(kNoErr);
  });
}

SPErr GetProperty(PR r, TypeID* property) {
  if (!property) return kBadParameter;
  return WithForm(r, formProperty, [&](const RefElement& e) { *property = e.property; return SPErr(kNoErr); });
}

// The outermost element has no container: the answer is success with none, so a
// walk over the containers ends there.
SPErr GetContainer(PR r, PR* container) {
  // A container is handed out as a new live object, which the caller has to free apart from r.
  return Guarded([&]() -> SPErr {
    const Reference* ref = FindReference(r);
    if (!ref || !container) return kBadParameter;
    // An empty reference takes this branch too, so it gives success with null where the readers
    // give kNoSuchKey.
    if (ref->Elements().size() <= 1) {
      *container = nullptr;
      return kNoErr;
    }
    *container = NewReference(ref->Container());
    return kNoErr;
  });
}

// Filled by position, so the order must follow the members of PSActionReferenceProcs. PutIndex and
// PutIdentifier share a signature, as do GetIndex and GetIdentifier, so swapping either pair would
// still compile.
const PSActionReferenceProcs kProcs = {
    Make, Free, GetForm, GetDesiredClass, PutName, PutIndex, PutIdentifier, PutOffset,
    PutEnumerated, PutProperty, PutClass, GetNameLength, GetName, GetIndex, GetIdentifier,
    GetOffset, GetEnumerated, GetProperty, GetContainer,
};

}  // namespace
}  // namespace tessela::hostapp::suites

namespace tessela::hostapp {
// The table has static storage, so the pointer stays valid and is not the caller's to free.
const PSActionReferenceProcs* ReferenceProcs() { return &suites::kProcs; }
}  // namespace tessela::hostapp
