// CV Processor: plays one host filter step (blur, high pass, unsharp mask, fade)
// whose settings follow curves over a measured image quantity, so one recorded
// effect fits small and large, soft and sharp images alike. A precompute call
// only measures and leaves the value in the run's cache.
#include <memory>

#include "definitions.h"
#include "processor_call.h"
#include "tessela/frame.h"

namespace {

using namespace tessela::frame;
using namespace Corvane;

SPErr Run(PIActionParameters* parameters) {
  const Definitions definitions;
  std::unique_ptr<ProcessorCall> call =
      ParseCall(definitions, parameters != nullptr ? parameters->descriptor : nullptr);
  if (call == nullptr)
    call = std::make_unique<ProcessorCall>(definitions.DefaultFunction(), definitions.DefaultDomain(), false, false);
  const SPErr code = RunCall(*call);
  if (code == 0 && parameters != nullptr) {
    // The host owns both the descriptor it passed in and the one left here.
    parameters->descriptor = CallToDescriptor(*call);
    parameters->recordInfo = 0;
  }
  return code;
}

}  // namespace

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    if (!IsEqual(caller, "PS Photoshop") || !IsEqual(selector, "Do It")) return 0;
    return Run(static_cast<PSActionsPlugInMessage*>(message)->actionParameters);
  });
}
