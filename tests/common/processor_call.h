// The call descriptor the processor plug-in reads (a domain, a function and the
// curves of its parameters), built as Varnex builds it; for the tests and for the
// fuzz target's seeds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tessela/hostapp/action_value.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp::testing {

// A curve point object of a processor parameter.
inline Value CurvePoint(double x, Value y) {
  Descriptor point;
  point.Put(vocabulary::FourCC("Hrzn"), Value::Float(x));
  point.Put(vocabulary::FourCC("Vrtc"), std::move(y));
  return Value::Object(vocabulary::FourCC("Pnt "), std::move(point));
}

inline Value ParameterObject(const std::string& name, std::vector<Value> points) {
  Descriptor object;
  object.Put(vocabulary::FourCC("Nm  "), Value::String(name));
  List curve;
  for (Value& point : points) curve.Append(std::move(point));
  object.Put(vocabulary::FourCC("Crv "), Value::ListOf(std::move(curve)));
  return Value::Object(vocabulary::FourCC("Parm"), std::move(object));
}

inline Descriptor ProcessorCallDescriptor(const std::string& domain, const std::string& function,
                                          std::vector<Value> parameters, bool usePrecomputed = false) {
  Descriptor call;
  call.Put(vocabulary::FourCC("Domn"), Value::String(domain));
  call.Put(vocabulary::FourCC("Func"), Value::String(function));
  call.Put(vocabulary::FourCC("UCmp"), Value::Boolean(usePrecomputed));
  List list;
  for (Value& parameter : parameters) list.Append(std::move(parameter));
  call.Put(vocabulary::FourCC("PLst"), Value::ListOf(std::move(list)));
  return call;
}

}  // namespace tessela::hostapp::testing
