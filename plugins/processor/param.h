// A setting's curve in one processor call: points (domain value x, setting y) in
// the order they were read, its scripting object, and its value at a domain value.
#pragma once

#include <cstdint>

#include "corvane_array.h"
#include "definitions.h"
#include "tessela/host_api.h"

namespace Corvane {

class param {
 public:
  explicit param(const paramDef& definition) : definition_(definition) {}
  virtual ~param() = default;
  param(const param&) = delete;
  param& operator=(const param&) = delete;

  virtual int32_t ValueCount() const { return 1; }
  virtual int32_t PointCount() const { return xs_.Count(); }
  virtual double X(int32_t i) const { return xs_.InRange(i) ? xs_[i] : 0.0; }
  virtual param& ValueParam(int32_t /*index*/) { return *this; }
  // The scripting object: the definition's name and the curve's points.
  virtual void WriteObject(PIActionDescriptor object) const;
  // Appends the points of a scripting object's curve.
  virtual void ReadObject(PIActionDescriptor object);
  // Puts the setting's value at domain value x into a filter step's descriptor.
  virtual void PutValue(PIActionDescriptor step, double x) const = 0;

  const paramDef& Definition() const { return definition_; }

 protected:
  // One point's y: false when the point object has no readable value.
  virtual bool ReadY(PIActionDescriptor point) = 0;
  virtual void WriteY(PIActionDescriptor point, int32_t i) const = 0;
  const Array<double>& Xs() const { return xs_; }

 private:
  const paramDef& definition_;
  Array<double> xs_;
};

class paramUnitFloat : public param {
 public:
  explicit paramUnitFloat(const paramDefUnitFloat& definition) : param(definition), def_(definition) {}
  void PutValue(PIActionDescriptor step, double x) const override;
  double ValueAt(double x) const;

 private:
  bool ReadY(PIActionDescriptor point) override;
  void WriteY(PIActionDescriptor point, int32_t i) const override;
  const paramDefUnitFloat& def_;
  Array<double> ys_;
};

class paramInteger : public param {
 public:
  explicit paramInteger(const paramDefInteger& definition) : param(definition), def_(definition) {}
  void PutValue(PIActionDescriptor step, double x) const override;
  int32_t ValueAt(double x) const;

 private:
  bool ReadY(PIActionDescriptor point) override;
  void WriteY(PIActionDescriptor point, int32_t i) const override;
  const paramDefInteger& def_;
  Array<int32_t> ys_;
};

class paramEnum : public param {
 public:
  explicit paramEnum(const paramDefEnum& definition) : param(definition), def_(definition) {}
  void PutValue(PIActionDescriptor step, double x) const override;
  // The enumeration's own writer: the value of the point nearest to x, put as an
  // enumerated value of the definition's type. Nothing is put without points, so
  // the host keeps its own default.
  virtual void PutEnumValue(PIActionDescriptor step, double x) const;
  TypeID ValueAt(double x) const;

 private:
  bool ReadY(PIActionDescriptor point) override;
  void WriteY(PIActionDescriptor point, int32_t i) const override;
  const paramDefEnum& def_;
  Array<TypeID> ys_;
};

}  // namespace Corvane
