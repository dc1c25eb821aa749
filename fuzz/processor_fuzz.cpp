// Fuzz target for the CV Processor's call descriptor: a flattened descriptor (the
// form action files and recorded steps carry) handed to the processor's parser
// through the host's suites, as inside a host call. What parses is evaluated at a
// few measurements, and its recorded form must parse to the same recorded form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "definitions.h"
#include "param.h"
#include "processor_call.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/hostapp/host.h"

namespace {

using namespace tessela;
using frame::DescriptorOwner;

// The handle's bytes: the descriptor in its flattened form.
std::vector<uint8_t> FlatForm(hostapp::Host& host, PIActionDescriptor d) {
  Handle handle = nullptr;
  if (frame::Descriptors().AsHandle(d, &handle) != 0) __builtin_trap();
  std::vector<uint8_t> bytes;
  if (!host.HandleBytes(handle, bytes)) __builtin_trap();
  host.DisposeHandle(handle);
  return bytes;
}

void Evaluate(const Corvane::ProcessorCall& call) {
  const double measurements[] = {call.domain.low, call.domain.high, (call.domain.low + call.domain.high) / 2,
                                 -1.0, 1e9};
  for (int32_t p = 0; p < call.parameters.Count(); ++p) {
    for (double x : measurements) {
      DescriptorOwner step = frame::MakeDescriptor();
      call.parameters[p].PutValue(step.get(), x);
    }
  }
}

void Run(hostapp::Host& host, const uint8_t* data, size_t size) {
  Handle handle = host.NewHandle(data, size);
  DescriptorOwner descriptor;
  const SPErr code = frame::Descriptors().HandleToDescriptor(handle, descriptor.out());
  host.DisposeHandle(handle);
  if (code != 0 || !descriptor) return;

  const Corvane::Definitions definitions;
  const std::unique_ptr<Corvane::ProcessorCall> call = Corvane::ParseCall(definitions, descriptor.get());
  if (call == nullptr) return;
  Evaluate(*call);
  DescriptorOwner recorded{Corvane::CallToDescriptor(*call)};
  const std::unique_ptr<Corvane::ProcessorCall> again = Corvane::ParseCall(definitions, recorded.get());
  if (again == nullptr) __builtin_trap();  // its own recording must parse
  DescriptorOwner rerecorded{Corvane::CallToDescriptor(*again)};
  if (FlatForm(host, recorded.get()) != FlatForm(host, rerecorded.get())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the host's thread-local list of hosts ends before statics do.
  static hostapp::Host& host = *new hostapp::Host;
  hostapp::PluginCallScope scope(host);
  frame::EntryScope entry(host.basicSuite(), nullptr);
  try {
    Run(host, data, size);
  } catch (const frame::HostError&) {
  }
  return 0;
}
