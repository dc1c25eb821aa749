/*
 * Evaluates a postfix token list on a stack and reduces it to one yes or no. The first character
 * of a token decides its role: a letter gives a keyword's value or a plain string, a digit gives a
 * number, and anything else must be an operator. Operators take their operands from the stack and
 * push the result back. A type mismatch travels up as an empty Outcome and makes the whole
 * condition false, not just the part it occurred in. Keyword values come from a ConditionSource,
 * by default the one that queries the host.
 */
#include "modules/catalogue_condition.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/shared_names.h"

namespace varnex {

// The three factories set the type together with the one field that belongs to it; the other
// fields keep their defaults, so code must check the type before reading a value.
ConditionalItem ConditionalItem::Boolean(bool v) {
  ConditionalItem item;
  item.type = kBoolean;
  item.boolean = v;
  return item;
}

ConditionalItem ConditionalItem::Number(double v) {
  ConditionalItem item;
  item.type = kNumber;
  item.number = v;
  return item;
}

ConditionalItem ConditionalItem::String(std::string v) {
  ConditionalItem item;
  item.type = kString;
  item.text = std::move(v);
  return item;
}

namespace {

// An operator or conversion that meets a type it does not accept yields no value;
// the whole expression is then false. (Module data never relies on anything else.)
using Outcome = std::optional<ConditionalItem>;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matching is exact and case-sensitive. Any other word stands for itself as a string, which is how
// literals such as a mode name get into a comparison; a misspelt keyword therefore becomes a
// string too.
ConditionalItem KeywordOrString(const char* token, ConditionSource& source) {
  if (!std::strcmp(token, "PSVersion")) return ConditionalItem::Number(source.HostVersion());
  if (!std::strcmp(token, "DocProfile")) return ConditionalItem::String(source.DocumentProfile());
  if (!std::strcmp(token, "Host")) return ConditionalItem::String(source.HostName());
  if (!std::strcmp(token, "EXIF")) return ConditionalItem::Boolean(source.HasCameraData());
  if (!std::strcmp(token, "Resolution")) return ConditionalItem::Number(source.Resolution());
  if (!std::strcmp(token, "Width")) {
    // Pixels: the size in points times pixels per inch over points per inch.
    const double points = source.WidthInPoints();
    // For example, 720 points at 300 pixels per inch give 720 * 300 / 72 = 3000 pixels.
    return ConditionalItem::Number(points * source.Resolution() / 72.0);
  }
  if (!std::strcmp(token, "Mode")) return ConditionalItem::String(source.ModeName());
  if (!std::strcmp(token, "EdgeWidth")) return ConditionalItem::Number(source.EdgeWidth());
  return ConditionalItem::String(token);
}

// "==": numbers with numbers, strings with strings; a list matches when any of its
// elements does. Nullopt for any other pairing.
std::optional<bool> Equal(const ConditionalItem& left, const ConditionalItem& right) {
  // The list may stand on either side. With two lists, each left element is in turn compared with
  // the whole right list, so they match when they share an element.
  if (left.type == ConditionalItem::kList || right.type == ConditionalItem::kList) {
    const ConditionalItem& list = left.type == ConditionalItem::kList ? left : right;
    const ConditionalItem& other = left.type == ConditionalItem::kList ? right : left;
    for (const ConditionalItem& element : list.elements) {
      std::optional<bool> match = Equal(element, other);
      // Elements are tried in order, and a match ends the search before later elements are looked
      // at. An element of an unsuitable type met before any match leaves the comparison without a
      // value.
      if (!match) return std::nullopt;
      if (*match) return true;
    }
    return false;
  }
  if (left.type == ConditionalItem::kNumber && right.type == ConditionalItem::kNumber)
    return left.number == right.number;
  if (left.type == ConditionalItem::kString && right.type == ConditionalItem::kString)
    return left.text == right.text;
  // Two booleans also end up here: they can be combined with "&&" and "||" but not compared.
  return std::nullopt;
}

// Three-way comparison for the ordering operators; strings compare as unsigned bytes.
std::optional<int> Compare(const ConditionalItem& left, const ConditionalItem& right) {
  if (left.type == ConditionalItem::kNumber && right.type == ConditionalItem::kNumber)
    return left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
  if (left.type == ConditionalItem::kString && right.type == ConditionalItem::kString) {
    const int c = std::strcmp(left.text.c_str(), right.text.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return std::nullopt;
}

// Splices the elements of a list instead of nesting it, so a chain of "," stays flat: a b , c ,
// first gives [a, b] and then [a, b, c].
void AppendToList(ConditionalItem& list, ConditionalItem&& value) {
  if (value.type == ConditionalItem::kList) {
    for (ConditionalItem& element : value.elements) list.elements.push_back(std::move(element));
  } else {
    list.elements.push_back(std::move(value));
  }
}

Outcome Binary(const std::string& op, ConditionalItem&& left, ConditionalItem&& right) {
  if (op == "==" || op == "!=") {
    std::optional<bool> equal = Equal(left, right);
    if (!equal) return std::nullopt;
    // Against a list, "!=" holds only when no element matches, since it negates the "any element"
    // result.
    return ConditionalItem::Boolean(op == "==" ? *equal : !*equal);
  }
  if (op == "<" || op == "<=" || op == ">" || op == ">=") {
    std::optional<int> order = Compare(left, right);
    if (!order) return std::nullopt;
    bool result = false;
    if (op == "<") result = *order < 0;
    else if (op == "<=") result = *order <= 0;
    else if (op == ">") result = *order > 0;
    else result = *order >= 0;
    return ConditionalItem::Boolean(result);
  }
  if (op == "&&" || op == "||") {
    // Both operands are already evaluated, so nothing is short-circuited: a false left side does
    // not excuse a right side that is not boolean.
    if (left.type != ConditionalItem::kBoolean || right.type != ConditionalItem::kBoolean)
      return std::nullopt;
    return ConditionalItem::Boolean(op == "&&" ? (left.boolean && right.boolean)
                                               : (left.boolean || right.boolean));
  }
  if (op == ",") {
    ConditionalItem list;
    list.type = ConditionalItem::kList;
    AppendToList(list, std::move(left));
    AppendToList(list, std::move(right));
    return list;
  }
  return std::nullopt;
}

bool IsBinaryOperator(const std::string& op) {
  return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
         op == "&&" || op == "||" || op == ",";
}

}  // namespace

bool EvaluateCondition(const char* const* tokens, int32_t count, ConditionSource& source) {
  std::vector<ConditionalItem> stack;  // back is the top
  for (int32_t i = 0; i < count; ++i) {
    const char* token = tokens[i];
    if (token == nullptr) return false;
    if (IsLetter(token[0])) {
      stack.push_back(KeywordOrString(token, source));
    } else if (IsDigit(token[0])) {
      stack.push_back(ConditionalItem::Number(std::atof(token)));
    } else {
      const std::string op = token;
      if (op == "!") {
        if (stack.empty() || stack.back().type != ConditionalItem::kBoolean) return false;
        stack.back().boolean = !stack.back().boolean;
      } else if (IsBinaryOperator(op)) {
        if (stack.size() < 2) return false;
        // The right operand was pushed last and so comes off first; swapping the two pops would
        // reverse the ordering operators. With Width at 3000, the tokens Width 2000 > test 3000 >
        // 2000 and push true.
        ConditionalItem right = std::move(stack.back());
        stack.pop_back();
        ConditionalItem left = std::move(stack.back());
        stack.pop_back();
        Outcome result = Binary(op, std::move(left), std::move(right));
        if (!result) return false;
        stack.push_back(std::move(*result));
      } else {
        return false;
      }
    }
  }
  // An empty token list ends here as false. Otherwise only the top value decides, and a number
  // counts as true unless it is zero.
  if (stack.empty()) return false;
  const ConditionalItem& top = stack.back();
  if (top.type == ConditionalItem::kBoolean) return top.boolean;
  if (top.type == ConditionalItem::kNumber) return top.number != 0.0;
  return false;
}

namespace {

// Calls with the varnex:: prefix reach the free functions; without it the member of the same name
// would be found instead, and HasCameraData and EdgeWidth would call themselves without end.
class HostSource : public ConditionSource {
 public:
  double HostVersion() override { return HostMajorVersion(); }
  std::string DocumentProfile() override {
    // The preset text is what the caller gets if the query leaves the buffer untouched.
    char buffer[256] = "None";
    varnex::DocumentProfile(buffer, sizeof buffer);
    return buffer;
  }
  std::string HostName() override {
    char buffer[256] = "";
    varnex::HostName(buffer, sizeof buffer);
    return buffer;
  }
  bool HasCameraData() override { return varnex::HasCameraData(); }
  double Resolution() override { return DocumentResolution(); }
  double WidthInPoints() override { return DocumentWidth(); }
  std::string ModeName() override {
    char buffer[64] = "";
    DocumentModeName(buffer, sizeof buffer);
    return buffer;
  }
  double EdgeWidth() override { return varnex::EdgeWidth(); }
};

}  // namespace

ConditionSource& HostConditionSource() {
  // Built on first use and shared by later calls; it has no fields, so nothing carries over from
  // one evaluation to the next.
  static HostSource source;
  return source;
}

bool EvaluateCondition(const char* const* tokens, int32_t count) {
  return EvaluateCondition(tokens, count, HostConditionSource());
}

}  // namespace varnex
