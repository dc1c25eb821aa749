/*
 * Translates between a call's scripting descriptor and a ProcessorCall. ParseCall resolves the
 * domain and function names against the tables, creates one empty curve per setting, then fills
 * the curves from the parameter list; CallToDescriptor writes the same keys back. A call holds
 * references into the Definitions it was parsed with, so those tables must live longer than the
 * call.
 */
#include "processor_call.h"

#include <string>

#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace Corvane {

using namespace tessela::frame;

namespace {
constexpr uint32_t kNameLimit = 256;

// A key that is absent or cannot be read as a boolean counts as false.
bool ReadFlag(PIActionDescriptor descriptor, TypeID key) {
  int32_t value = 0;
  return Descriptors().GetBoolean(descriptor, key, &value) == 0 && value != 0;
}
}  // namespace

ProcessorCall::ProcessorCall(const funcDef& function, const domainDef& domain, bool precompute,
                             bool usePrecomputed)
    : function(function), domain(domain), precompute(precompute), usePrecomputed(usePrecomputed) {
  // Curves are created in the function's order, and both recording and playing follow it.
  for (const paramDef* definition : function.parameters) parameters.Add(definition->CreateParam());
}

std::unique_ptr<ProcessorCall> ParseCall(const Definitions& definitions, PIActionDescriptor descriptor) {
  if (descriptor == nullptr) return nullptr;
  std::string name;
  if (!ReadString(descriptor, code::keyDomain, kNameLimit, name)) return nullptr;
  const domainDef* domain = definitions.FindDomain(name);
  if (domain == nullptr) return nullptr;
  // A precompute call is complete without a function name. The default function only fills the
  // reference, as RunCall returns before using it.
  if (ReadFlag(descriptor, code::keyPrecompute))
    return std::make_unique<ProcessorCall>(definitions.DefaultFunction(), *domain, true, false);

  if (!ReadString(descriptor, code::keyFunction, kNameLimit, name)) return nullptr;
  const funcDef* function = definitions.FindFunction(name);
  if (function == nullptr) return nullptr;
  auto call = std::make_unique<ProcessorCall>(*function, *domain, false,
                                              ReadFlag(descriptor, code::keyUsePrecomputed));

  ListOwner list;
  // A call without a parameter list is still valid; its curves simply have no points.
  if (Descriptors().GetList(descriptor, code::keyParameterList, list.out()) != 0 || !list) return call;
  uint32_t count = 0;
  Lists().GetCount(list.get(), &count);
  for (uint32_t i = 0; i < count; ++i) {
    TypeID cls = 0;
    DescriptorOwner object;
    if (Lists().GetObject(list.get(), i, &cls, object.out()) != 0 || !object) continue;
    if (!ReadString(object.get(), code::keyName, kNameLimit, name)) continue;
    // Settings are matched by name, so the list may come in any order and unknown names are
    // skipped. ReadObject appends, so two objects of the same name add their points to one curve.
    for (int32_t p = 0; p < call->parameters.Count(); ++p) {
      param& parameter = call->parameters[p];
      if (parameter.Definition().name == name) {
        parameter.ReadObject(object.get());
        break;
      }
    }
  }
  return call;
}

PIActionDescriptor CallToDescriptor(const ProcessorCall& call) {
  DescriptorOwner descriptor = MakeDescriptor();
  Descriptors().PutString(descriptor.get(), code::keyDomain, call.domain.name.c_str());
  if (call.precompute) {
    // The flag and the domain are all that ParseCall needs to rebuild a precompute call.
    Descriptors().PutBoolean(descriptor.get(), code::keyPrecompute, 1);
    return descriptor.release();
  }
  Descriptors().PutString(descriptor.get(), code::keyFunction, call.function.name.c_str());
  Descriptors().PutBoolean(descriptor.get(), code::keyUsePrecomputed, call.usePrecomputed ? 1 : 0);
  ListOwner list = MakeList();
  // Settings without points are written too, with an empty curve.
  for (int32_t p = 0; p < call.parameters.Count(); ++p) {
    DescriptorOwner object = MakeDescriptor();
    call.parameters[p].WriteObject(object.get());
    Lists().PutObject(list.get(), code::classParameter, object.get());
  }
  Descriptors().PutList(descriptor.get(), code::keyParameterList, list.get());
  return descriptor.release();
}

}  // namespace Corvane
