// The condition language of module entries: a postfix token list over values the
// host reports about itself and the open document. A module carries several variants
// of one effect, each guarded by such a list; the catalogue keeps the variants whose
// list holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnex {

// One value of a condition expression.
struct ConditionalItem {
  enum Type : int32_t { kBoolean = 1, kNumber = 2, kString = 3, kList = 4 };

  int32_t type = kBoolean;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<ConditionalItem> elements;  // kList: never holds lists built by ","

  static ConditionalItem Boolean(bool v);
  static ConditionalItem Number(double v);
  static ConditionalItem String(std::string v);
};

// Where keywords get their values. The catalogue uses the host (HostConditionSource);
// the value of a keyword is asked for every time the keyword occurs.
class ConditionSource {
 public:
  virtual ~ConditionSource() = default;
  virtual double HostVersion() = 0;             // "PSVersion"
  virtual std::string DocumentProfile() = 0;    // "DocProfile": "None" without one
  virtual std::string HostName() = 0;           // "Host"
  virtual bool HasCameraData() = 0;             // "EXIF"
  virtual double Resolution() = 0;              // "Resolution", pixels per inch
  virtual double WidthInPoints() = 0;           // with Resolution gives "Width" in pixels
  virtual std::string ModeName() = 0;           // "Mode"
  virtual double EdgeWidth() = 0;               // "EdgeWidth"
};

// The source that asks the host through the environment queries (size override
// honoured).
ConditionSource& HostConditionSource();

// Evaluates tokens[0..count-1]. A list that cannot be evaluated (unknown operator,
// a type an operator does not accept, too few operands, no tokens, a final value
// that is neither boolean nor number) is false.
bool EvaluateCondition(const char* const* tokens, int32_t count, ConditionSource& source);
bool EvaluateCondition(const char* const* tokens, int32_t count);

}  // namespace varnex
