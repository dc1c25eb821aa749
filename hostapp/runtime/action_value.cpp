#include "tessela/hostapp/action_value.h"

#include <cstdio>

namespace tessela::hostapp {

std::string FourCCText(TypeID id) {
  char c[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
  bool printable = true;
  for (char ch : c)
    if (ch < 0x20 || ch > 0x7e) printable = false;
  if (printable) return std::string(c, 4);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%u", static_cast<unsigned>(id));
  return buf;
}

// ---------------------------------------------------------------------------
// Value
// ---------------------------------------------------------------------------
Value Value::Integer(int32_t v) {
  Value r;
  r.type = typeInteger;
  r.integer = v;
  return r;
}

Value Value::Float(double v) {
  Value r;
  r.type = typeFloat;
  r.number = v;
  return r;
}

Value Value::UnitFloat(TypeID unit, double v) {
  Value r;
  r.type = typeUnitFloat;
  r.unit = unit;
  r.number = v;
  return r;
}

Value Value::String(std::string v) {
  Value r;
  r.type = typeChar;
  r.text = std::move(v);
  return r;
}

Value Value::Boolean(bool v) {
  Value r;
  r.type = typeBoolean;
  r.integer = v ? 1 : 0;
  return r;
}

Value Value::Object(TypeID cls, Descriptor d) {
  Value r;
  r.type = typeObject;
  r.classID = cls;
  r.object = std::make_shared<Descriptor>(std::move(d));
  return r;
}

Value Value::GlobalObject(TypeID cls, Descriptor d) {
  Value r = Object(cls, std::move(d));
  r.type = typeGlobalObject;
  return r;
}

Value Value::Enumerated(TypeID type, TypeID value) {
  Value r;
  r.type = typeEnumerated;
  r.enumType = type;
  r.enumValue = value;
  return r;
}

Value Value::Ref(Reference ref) {
  Value r;
  r.type = typeObjectReference;
  r.reference = std::make_shared<Reference>(std::move(ref));
  return r;
}

Value Value::Class(TypeID cls) {
  Value r;
  r.type = typeType;
  r.classID = cls;
  return r;
}

Value Value::GlobalClass(TypeID cls) {
  Value r;
  r.type = typeGlobalClass;
  r.classID = cls;
  return r;
}

Value Value::Alias(std::string path) {
  Value r;
  r.type = typeAlias;
  r.text = std::move(path);
  return r;
}

Value Value::Data(std::vector<uint8_t> bytes) {
  Value r;
  r.type = typeRawData;
  r.data = std::move(bytes);
  return r;
}

Value Value::ListOf(List l) {
  Value r;
  r.type = typeValueList;
  r.list = std::make_shared<List>(std::move(l));
  return r;
}

Value Value::Clone() const {
  Value r = *this;
  if (object) r.object = std::make_shared<Descriptor>(object->Clone());
  if (list) r.list = std::make_shared<List>(list->Clone());
  if (reference) r.reference = std::make_shared<Reference>(*reference);
  return r;
}

bool Value::operator==(const Value& o) const {
  if (type != o.type) return false;
  switch (type) {
    case typeInteger:
    case typeBoolean:
      return integer == o.integer;
    case typeFloat:
      return number == o.number;
    case typeUnitFloat:
      return unit == o.unit && number == o.number;
    case typeChar:
    case typeAlias:
      return text == o.text;
    case typeObject:
    case typeGlobalObject:
      if (classID != o.classID) return false;
      if (!object || !o.object) return !object && !o.object;
      return *object == *o.object;
    case typeEnumerated:
      return enumType == o.enumType && enumValue == o.enumValue;
    case typeObjectReference:
      if (!reference || !o.reference) return !reference && !o.reference;
      return *reference == *o.reference;
    case typeType:
    case typeGlobalClass:
      return classID == o.classID;
    case typeRawData:
      return data == o.data;
    case typeValueList:
      if (!list || !o.list) return !list && !o.list;
      return *list == *o.list;
    default:
      return integer == o.integer && number == o.number && unit == o.unit && text == o.text &&
             classID == o.classID && enumType == o.enumType && enumValue == o.enumValue &&
             data == o.data;
  }
}

// ---------------------------------------------------------------------------
// Descriptor
// ---------------------------------------------------------------------------
void Descriptor::Put(TypeID key, Value v) {
  if (Value* existing = Find(key)) {
    *existing = std::move(v);
    return;
  }
  items_.emplace_back(key, std::move(v));
}

const Value* Descriptor::Find(TypeID key) const {
  for (const auto& item : items_)
    if (item.first == key) return &item.second;
  return nullptr;
}

Value* Descriptor::Find(TypeID key) {
  for (auto& item : items_)
    if (item.first == key) return &item.second;
  return nullptr;
}

bool Descriptor::Erase(TypeID key) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first == key) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

Descriptor Descriptor::Clone() const {
  Descriptor d;
  d.items_.reserve(items_.size());
  for (const auto& [key, value] : items_) d.items_.emplace_back(key, value.Clone());
  return d;
}

bool Descriptor::operator==(const Descriptor& other) const { return items_ == other.items_; }

bool Descriptor::GetInteger(TypeID key, int32_t& out) const {
  const Value* v = Find(key);
  if (!v || v->type != typeInteger) return false;
  out = v->integer;
  return true;
}

bool Descriptor::GetFloat(TypeID key, double& out) const {
  const Value* v = Find(key);
  if (!v || v->type != typeFloat) return false;
  out = v->number;
  return true;
}

bool Descriptor::GetUnitFloat(TypeID key, TypeID& unit, double& out) const {
  const Value* v = Find(key);
  if (!v || v->type != typeUnitFloat) return false;
  unit = v->unit;
  out = v->number;
  return true;
}

bool Descriptor::GetString(TypeID key, std::string& out) const {
  const Value* v = Find(key);
  if (!v || v->type != typeChar) return false;
  out = v->text;
  return true;
}

bool Descriptor::GetBoolean(TypeID key, bool& out) const {
  const Value* v = Find(key);
  if (!v || v->type != typeBoolean) return false;
  out = v->integer != 0;
  return true;
}

bool Descriptor::GetEnumerated(TypeID key, TypeID& type, TypeID& value) const {
  const Value* v = Find(key);
  if (!v || v->type != typeEnumerated) return false;
  type = v->enumType;
  value = v->enumValue;
  return true;
}

const Descriptor* Descriptor::GetObject(TypeID key, TypeID* cls) const {
  const Value* v = Find(key);
  if (!v || (v->type != typeObject && v->type != typeGlobalObject) || !v->object) return nullptr;
  if (cls) *cls = v->classID;
  return v->object.get();
}

const List* Descriptor::GetList(TypeID key) const {
  const Value* v = Find(key);
  if (!v || v->type != typeValueList || !v->list) return nullptr;
  return v->list.get();
}

const Reference* Descriptor::GetReference(TypeID key) const {
  const Value* v = Find(key);
  if (!v || v->type != typeObjectReference || !v->reference) return nullptr;
  return v->reference.get();
}

// ---------------------------------------------------------------------------
// List and Reference
// ---------------------------------------------------------------------------
List List::Clone() const {
  List l;
  l.items_.reserve(items_.size());
  for (const auto& v : items_) l.items_.push_back(v.Clone());
  return l;
}

bool List::operator==(const List& other) const { return items_ == other.items_; }

bool RefElement::operator==(const RefElement& o) const {
  if (form != o.form || desiredClass != o.desiredClass) return false;
  switch (form) {
    case formName:
      return name == o.name;
    case formIndex:
      return index == o.index;
    case formIdentifier:
      return identifier == o.identifier;
    case formOffset:
      return offset == o.offset;
    case formEnumerated:
      return enumType == o.enumType && enumValue == o.enumValue;
    case formProperty:
      return property == o.property;
    default:
      return true;
  }
}

Reference& Reference::PutClass(TypeID cls) {
  RefElement e;
  e.form = formClass;
  e.desiredClass = cls;
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutName(TypeID cls, std::string name) {
  RefElement e;
  e.form = formName;
  e.desiredClass = cls;
  e.name = std::move(name);
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutIndex(TypeID cls, uint32_t index) {
  RefElement e;
  e.form = formIndex;
  e.desiredClass = cls;
  e.index = index;
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutIdentifier(TypeID cls, uint32_t id) {
  RefElement e;
  e.form = formIdentifier;
  e.desiredClass = cls;
  e.identifier = id;
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutOffset(TypeID cls, int32_t offset) {
  RefElement e;
  e.form = formOffset;
  e.desiredClass = cls;
  e.offset = offset;
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutEnumerated(TypeID cls, TypeID type, TypeID value) {
  RefElement e;
  e.form = formEnumerated;
  e.desiredClass = cls;
  e.enumType = type;
  e.enumValue = value;
  elements_.push_back(std::move(e));
  return *this;
}

Reference& Reference::PutProperty(TypeID cls, TypeID property) {
  RefElement e;
  e.form = formProperty;
  e.desiredClass = cls;
  e.property = property;
  elements_.push_back(std::move(e));
  return *this;
}

Reference Reference::Container() const {
  Reference r;
  if (elements_.size() > 1) r.elements_.assign(elements_.begin() + 1, elements_.end());
  return r;
}

}  // namespace tessela::hostapp
