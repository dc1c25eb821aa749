// The fixed tables of the processor: the image quantities a call can measure
// (domains), the host filter steps it can play (functions) and their settings.
#pragma once

#include <memory>
#include <string>

#include "corvane_array.h"
#include "tessela/host_api.h"

namespace Corvane {

class param;

// One measurable image quantity; low and high describe it, nothing enforces them.
struct domainDef {
  std::string name;
  TypeID key;
  double low;
  double high;
};

// One setting of a host filter step.
class paramDef {
 public:
  paramDef(std::string name, TypeID key) : name(std::move(name)), key(key) {}
  virtual ~paramDef() = default;
  virtual int32_t ValueCount() const { return 1; }
  virtual const paramDef& Definition(int32_t /*index*/) const { return *this; }
  // An empty curve of the matching kind.
  virtual std::unique_ptr<param> CreateParam() const = 0;

  std::string name;
  TypeID key;
};

class paramDefUnitFloat : public paramDef {
 public:
  paramDefUnitFloat(std::string name, TypeID key, TypeID unit, double low, double high)
      : paramDef(std::move(name), key), unit(unit), low(low), high(high) {}
  std::unique_ptr<param> CreateParam() const override;
  TypeID unit;
  double low, high;
};

class paramDefInteger : public paramDef {
 public:
  paramDefInteger(std::string name, TypeID key, int32_t low, int32_t high)
      : paramDef(std::move(name), key), low(low), high(high) {}
  std::unique_ptr<param> CreateParam() const override;
  int32_t low, high;
};

struct enumItem {
  std::string name;
  TypeID value;
};

class paramDefEnum : public paramDef {
 public:
  paramDefEnum(std::string name, TypeID key, TypeID enumType)
      : paramDef(std::move(name), key), enumType(enumType) {}
  std::unique_ptr<param> CreateParam() const override;
  TypeID enumType;
  Array<enumItem> items;
};

// One host filter step and its settings in the order they are written.
struct funcDef {
  std::string name;
  TypeID event;
  Array<const paramDef*> parameters;
};

// The tables, built for one entry call: blend modes named by string IDs get their
// run-time codes from the host that is calling.
class Definitions {
 public:
  Definitions();
  const domainDef* FindDomain(const std::string& name) const;
  const funcDef* FindFunction(const std::string& name) const;
  const domainDef& DefaultDomain() const { return domains_[0]; }
  const funcDef& DefaultFunction() const { return functions_[0]; }

 private:
  Array<domainDef> domains_;
  Array<funcDef> functions_;
  PtrArray<paramDef> parameters_;
};

}  // namespace Corvane
