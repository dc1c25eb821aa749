// The tables of built-in commands and property getters, and the validation of a
// command's arguments against its key table.
#include <algorithm>
#include <cmath>
#include <map>

#include "tessela/codes.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

// The map is a static inside the function, built on the first call. A registration made while
// another source file's statics are being initialised therefore finds it ready, whatever order the
// files are initialised in.
std::map<TypeID, CommandDef>& Commands() {
  static std::map<TypeID, CommandDef> commands;
  return commands;
}

// Built on first use for the same reason: the getter for the application class registers from a
// namespace-scope constant.
std::map<TypeID, PropertyGetter>& Getters() {
  static std::map<TypeID, PropertyGetter> getters;
  return getters;
}

// For error messages. %g keeps six significant digits, so 30000 prints as "30000" but 1234567 as
// "1.23457e+06".
std::string NumberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// The first registration of an event wins: emplace leaves an existing entry alone, and a repeat
// returns false just as a command without a run function does.
bool RegisterCommand(CommandDef def) {
  if (def.run == nullptr) return false;
  return Commands().emplace(def.event, std::move(def)).second;
}

// The pointer stays good while further commands are added, since a std::map does not move its
// entries.
const CommandDef* FindCommand(TypeID event) {
  auto it = Commands().find(event);
  return it == Commands().end() ? nullptr : &it->second;
}

std::vector<const CommandDef*> AllCommands() {
  std::vector<const CommandDef*> all;
  for (const auto& [event, def] : Commands()) all.push_back(&def);
  // The map is ordered by numeric ID, so the list is sorted again by name. The comparison is by
  // bytes, which puts capitals before small letters.
  std::sort(all.begin(), all.end(), [](const CommandDef* a, const CommandDef* b) {
    return std::string(a->name) < std::string(b->name);
  });
  return all;
}

std::string TypeName(TypeID type) {
  switch (type) {
    case typeInteger: return "integer";
    case typeFloat: return "float";
    case typeUnitFloat: return "unit float";
    case typeChar: return "text";
    case typeBoolean: return "boolean";
    case typeValueList: return "list";
    case typeObject: return "object";
    case typeGlobalObject: return "global object";
    case typeEnumerated: return "enumerated value";
    case typeObjectReference: return "reference";
    case typeType: return "class";
    case typeGlobalClass: return "global class";
    case typeAlias: return "path";
    case typeRawData: return "raw data";
    // In a key table the type 0 accepts a value of any type; ValidateArgs skips its type check for
    // it.
    case 0: return "any value";
    default: return "'" + FourCCText(type) + "'";
  }
}

const char* KeyUnitName(KeyUnit unit) {
  switch (unit) {
    case KeyUnit::None: return "";
    case KeyUnit::PixelDistance: return "pixels";
    case KeyUnit::Percent: return "percent";
    case KeyUnit::Angle: return "degrees";
    case KeyUnit::Resolution: return "pixels per inch";
  }
  return "";
}

// Gives the number in the unit that the key's range is stated in. Only a unit float for a pixel
// distance is converted; a plain integer or float there already counts as pixels.
double KeyNumber(const char* name, const KeySpec& spec, const Value& v, double resolution) {
  const double number = v.type == typeInteger ? static_cast<double>(v.integer) : v.number;
  if (spec.unit != KeyUnit::PixelDistance || v.type != typeUnitFloat) return number;
  const auto refusal = [&](const std::string& what) {
    return HostFailure(kParamErr, std::string(name) + ": the key " + IDText(spec.key) + " " + what);
  };
  switch (v.unit) {
    case code::unitPixels: return number;
    // A point is 1/72 inch: 36 points at 300 pixels per inch give 36 * 300 / 72 = 150 pixels.
    case code::unitDistance: return number * resolution / 72.0;
    case code::unitPercent: throw refusal("must be in pixels or points, not percent");
    default: throw refusal("has the unit " + IDText(v.unit) + "; pixels or points are expected");
  }
}

// Walks the key table, not the arguments, so the first failing key in table order decides the
// error. An absent optional key skips its other checks.
void ValidateArgs(const CommandDef& def, const Descriptor& args, double resolution) {
  for (const KeySpec& spec : def.keys) {
    const Value* v = args.Find(spec.key);
    if (!v) {
      if (spec.required)
        throw HostFailure(kNoSuchKey, std::string(def.name) + ": the key " + IDText(spec.key) +
                                          " is missing");
      continue;
    }
    // The match is exact: an integer is refused where a float is asked for.
    if (spec.type != 0 && v->type != spec.type)
      throw HostFailure(kWrongType, std::string(def.name) + ": the key " + IDText(spec.key) +
                                        " must be " + TypeName(spec.type) + ", not " +
                                        TypeName(v->type));
    // A range applies only if min is below max; equal bounds, such as 0 and 0, mean that there is
    // none.
    if (spec.min < spec.max) {
      if (v->type != typeInteger && v->type != typeFloat && v->type != typeUnitFloat) continue;
      const double number = KeyNumber(def.name, spec, *v, resolution);
      if (!(number >= spec.min && number <= spec.max))  // NaN fails too
        throw HostFailure(kParamErr, std::string(def.name) + ": " + IDText(spec.key) + " = " +
                                         NumberText(number) + " is outside " +
                                         NumberText(spec.min) + " to " + NumberText(spec.max));
    }
  }
}

bool RegisterGetter(TypeID cls, PropertyGetter getter) {
  // Null is refused because FindGetter returns it to say that a class has no getter.
  if (getter == nullptr) return false;
  return Getters().emplace(cls, getter).second;
}

PropertyGetter FindGetter(TypeID cls) {
  auto it = Getters().find(cls);
  return it == Getters().end() ? nullptr : it->second;
}

// Only the front element, the innermost one, is looked at. 0 means that no single property was
// asked for, and AnswerProperty then gives them all.
TypeID RequestedProperty(const Reference& ref) {
  if (ref.Empty() || ref.Front().form != formProperty) return 0;
  return ref.Front().property;
}

void AnswerProperty(const Reference& ref, const Descriptor& whole, Descriptor& out) {
  TypeID property = RequestedProperty(ref);
  if (property == 0) {
    for (const auto& [key, value] : whole.Items()) out.Put(key, value.Clone());
    return;
  }
  const Value* v = whole.Find(property);
  if (!v) {
    // The front element is the property itself, so the class that lacks it is in the element
    // behind it. A reference with one element leaves 0 here.
    TypeID cls = ref.Elements().size() > 1 ? ref.Elements()[1].desiredClass : 0;
    throw HostFailure(kNoSuchKey, "Get: the " + IDText(cls) + " has no property " + IDText(property));
  }
  out.Put(property, v->Clone());
}

}  // namespace tessela::hostapp
