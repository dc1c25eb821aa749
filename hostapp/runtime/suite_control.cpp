// The action control suites (play, get, string IDs, suspend-history) and the
// descriptor registry suite.
#include "suite_support.h"
#include "tessela/hostapp/registry.h"

namespace tessela::hostapp::suites {
namespace {

SPErr Play(PIActionDescriptor* result, TypeID event, PIActionDescriptor descriptor,
           int32_t dialogOption) {
  return Guarded([&]() -> SPErr {
    if (result) *result = nullptr;
    Host* host = CurrentHostOrNull();
    if (!host) return kBadParameter;
    if (dialogOption < kDialogDontDisplay || dialogOption > kDialogSilent) return kBadParameter;
    Descriptor args;
    if (descriptor) {
      const Descriptor* d = FindDescriptor(descriptor);
      if (!d) return kBadParameter;
      args = d->Clone();
    }
    Descriptor answer;
    bool hasAnswer = false;
    SPErr code =
        host->Play(event, descriptor ? &args : nullptr, dialogOption, answer, &hasAnswer, PlayOrigin::Plugin);
    if (result && hasAnswer) *result = NewDescriptor(std::move(answer));
    return code;
  });
}

SPErr Get(PIActionDescriptor* result, PIActionReference ref) {
  return Guarded([&]() -> SPErr {
    if (!result) return kBadParameter;
    *result = nullptr;
    Host* host = CurrentHostOrNull();
    const Reference* r = FindReference(ref);
    if (!host || !r) return kBadParameter;
    Reference copy = *r;
    Descriptor answer;
    SPErr code = host->Get(copy, answer);
    if (code == kNoErr) *result = NewDescriptor(std::move(answer));
    return code;
  });
}

SPErr StringIDToTypeID(const char* stringID, TypeID* typeID) {
  return Guarded([&]() -> SPErr {
    if (!stringID || !typeID || !*stringID) return kBadParameter;
    TypeID id = hostapp::StringIDToTypeID(stringID);
    if (id == 0) return kMemFullErr;
    *typeID = id;
    return kNoErr;
  });
}

SPErr TypeIDToStringID(TypeID typeID, char* stringID, uint32_t maxLength) {
  return Guarded([&]() -> SPErr {
    if (!stringID || maxLength == 0) return kBadParameter;
    std::string text;
    if (!hostapp::TypeIDToStringID(typeID, text)) return kNoSuchKey;
    return CopyOut(text, stringID, maxLength);
  });
}

SPErr SuspendHistory(PIActionReference document, PIActionSuspendProc procedure, void* data,
                     ASZString name) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    const Reference* r = FindReference(document);
    const TsZString* z = FindZString(name);
    if (!host || !r || !procedure || !z) return kBadParameter;
    Reference target = *r;
    std::string stepName = z->text;
    return host->SuspendHistory(target, [&]() -> SPErr { return procedure(data); }, stepName);
  });
}

const PSActionControlProcs kControl = {
    Play, Get, StringIDToTypeID, TypeIDToStringID, NotImplemented, NotImplemented, SuspendHistory,
};

const PSBasicActionControlProcs kBasicControl = {StringIDToTypeID, TypeIDToStringID};

SPErr RegistryRegister(const char* key, PIActionDescriptor descriptor, int32_t persistent) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    const Descriptor* d = FindDescriptor(descriptor);
    if (!host || !key || !*key || !d) return kBadParameter;
    host->registry().Register(key, *d, persistent != 0);
    return kNoErr;
  });
}

SPErr RegistryErase(const char* key) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    if (!host || !key) return kBadParameter;
    return host->registry().Erase(key) ? kNoErr : kNoSuchKey;
  });
}

// A key that is not registered is answered with success and no descriptor.
SPErr RegistryGet(const char* key, PIActionDescriptor* descriptor) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    if (!host || !key || !descriptor) return kBadParameter;
    *descriptor = nullptr;
    if (auto d = host->registry().Get(key)) *descriptor = NewDescriptor(std::move(*d));
    return kNoErr;
  });
}

const PSDescriptorRegistryProcs kRegistry = {RegistryRegister, RegistryErase, RegistryGet};

}  // namespace
}  // namespace tessela::hostapp::suites

namespace tessela::hostapp {
const PSActionControlProcs* ActionControlProcs() { return &suites::kControl; }
const PSBasicActionControlProcs* BasicActionControlProcs() { return &suites::kBasicControl; }
const PSDescriptorRegistryProcs* RegistryProcs() { return &suites::kRegistry; }
}  // namespace tessela::hostapp
