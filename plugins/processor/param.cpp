/*
 * Moves setting curves between scripting objects and memory, and puts a curve's value at x into a
 * filter step. The base class keeps the x values and walks the point list; each derived class
 * keeps the y values in its own type and supplies ReadY, WriteY and PutValue. The two arrays run
 * in parallel: index i names the same point in both, and evaluation and writing rely on that.
 */
#include "param.h"

#include "curve.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace Corvane {

using tessela::frame::DescriptorOwner;
using tessela::frame::Descriptors;
using tessela::frame::ListOwner;
using tessela::frame::Lists;

namespace {
}  // namespace

void param::WriteObject(PIActionDescriptor object) const {
  Descriptors().PutString(object, code::keyName, definition_.name.c_str());
  ListOwner curve = tessela::frame::MakeList();
  for (int32_t i = 0; i < xs_.Count(); ++i) {
    DescriptorOwner point = tessela::frame::MakeDescriptor();
    Descriptors().PutFloat(point.get(), code::keyHorizontal, xs_[i]);
    WriteY(point.get(), i);
    Lists().PutObject(curve.get(), code::classPoint, point.get());
  }
  Descriptors().PutList(object, code::keyCurve, curve.get());
}

void param::ReadObject(PIActionDescriptor object) {
  ListOwner curve;
  // Without a readable list the curve stays as it was, which for a fresh param means no points.
  if (Descriptors().GetList(object, code::keyCurve, curve.out()) != 0 || !curve) return;
  uint32_t count = 0;
  Lists().GetCount(curve.get(), &count);
  for (uint32_t i = 0; i < count; ++i) {
    TypeID cls = 0;
    DescriptorOwner point;
    if (Lists().GetObject(curve.get(), i, &cls, point.out()) != 0 || !point) continue;
    double x = 0.0;
    // A point without both coordinates would put an invented value on the curve.
    if (Descriptors().GetFloat(point.get(), code::keyHorizontal, &x) != 0) continue;
    // ReadY appends its y only on success, and x follows only then. Adding x first would leave it
    // without a partner when the y fails, shifting later points against their values.
    if (!ReadY(point.get())) continue;
    xs_.Add(x);
  }
}

// --- unit float ---

double paramUnitFloat::ValueAt(double x) const { return LinearAt(Xs().View(), ys_.View(), x); }

// With points (1000, 1.0) and (3000, 3.0), x = 2000 puts 1.0 + 2.0 * 1000 / 2000 = 2.0; x = 500
// puts 1.0. A curve without points puts 0.
void paramUnitFloat::PutValue(PIActionDescriptor step, double x) const {
  Descriptors().PutUnitFloat(step, def_.key, def_.unit, ValueAt(x));
}

bool paramUnitFloat::ReadY(PIActionDescriptor point) {
  TypeID unit = 0;
  double y = 0.0;
  if (Descriptors().GetUnitFloat(point, code::keyVertical, &unit, &y) != 0) return false;
  ys_.Add(y);
  return true;
}

void paramUnitFloat::WriteY(PIActionDescriptor point, int32_t i) const {
  Descriptors().PutUnitFloat(point, code::keyVertical, def_.unit, ys_[i]);
}

// --- integer ---

int32_t paramInteger::ValueAt(double x) const { return RoundedAt(Xs().View(), ys_.View(), x); }

// With points (0, 0) and (100, 5), x = 50 interpolates to 2.5, and adding 0.5 before truncating
// puts 3.
void paramInteger::PutValue(PIActionDescriptor step, double x) const {
  Descriptors().PutInteger(step, def_.key, ValueAt(x));
}

bool paramInteger::ReadY(PIActionDescriptor point) {
  int32_t y = 0;
  if (Descriptors().GetInteger(point, code::keyVertical, &y) != 0) return false;
  ys_.Add(y);
  return true;
}

void paramInteger::WriteY(PIActionDescriptor point, int32_t i) const {
  Descriptors().PutInteger(point, code::keyVertical, ys_[i]);
}

// --- enumeration ---

TypeID paramEnum::ValueAt(double x) const {
  // NearestIndex reads the first point unconditionally, so an empty curve must not reach it.
  if (ys_.Count() == 0) return 0;
  return ys_[static_cast<int32_t>(NearestIndex(Xs().View(), x))];
}

void paramEnum::PutValue(PIActionDescriptor step, double x) const { PutEnumValue(step, x); }

void paramEnum::PutEnumValue(PIActionDescriptor step, double x) const {
  if (ys_.Count() == 0) return;
  Descriptors().PutEnumerated(step, def_.key, def_.enumType, ValueAt(x));
}

// Only the value is kept; WriteY and PutEnumValue supply the type from the definition.
bool paramEnum::ReadY(PIActionDescriptor point) {
  TypeID type = 0, value = 0;
  if (Descriptors().GetEnumerated(point, code::keyVertical, &type, &value) != 0) return false;
  ys_.Add(value);
  return true;
}

void paramEnum::WriteY(PIActionDescriptor point, int32_t i) const {
  Descriptors().PutEnumerated(point, code::keyVertical, def_.enumType, ys_[i]);
}

}  // namespace Corvane
