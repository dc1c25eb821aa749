// One call of the processor: which filter step, which measurement drives it, the
// two cache flags and one curve per setting; read from and written to the call's
// scripting descriptor.
#pragma once

#include <memory>

#include "corvane_array.h"
#include "definitions.h"
#include "param.h"
#include "tessela/host_api.h"

namespace Corvane {

struct ProcessorCall {
  ProcessorCall(const funcDef& function, const domainDef& domain, bool precompute, bool usePrecomputed);
  const funcDef& function;
  const domainDef& domain;
  bool precompute;
  bool usePrecomputed;
  PtrArray<param> parameters;  // one per setting of the function, in its order
};

// The call a descriptor describes; null when it names no known domain, or (unless
// it only precomputes) no known function.
std::unique_ptr<ProcessorCall> ParseCall(const Definitions& definitions, PIActionDescriptor descriptor);

// The call in its recorded form; the caller owns the new descriptor.
PIActionDescriptor CallToDescriptor(const ProcessorCall& call);

// Result code of the filter step, or of storing the measured value.
SPErr RunCall(const ProcessorCall& call);

// A fresh measurement of the domain on the current document.
double DomainValue(const domainDef& domain);

// Mean level of an edge-filtered, halved grayscale copy of the current document;
// -1 when the copy could not be measured. The current document is selected again
// afterwards.
double MeasureEdgeWidth();

}  // namespace Corvane
