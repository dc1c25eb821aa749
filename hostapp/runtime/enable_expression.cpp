// Enable expressions of property lists, e.g.
//   in(PSHOP_ImageMode, RGBMode, RGB48Mode) || PSHOP_NumTrueChannels >= 3
// Integer values, the operators || && ! == != < <= > >=, parentheses and in(x, ...).
#include <cctype>
#include <map>

#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

// Image modes as numbered by the plug-in interface.
const std::map<std::string, int>& ModeConstants() {
  // Built on the first call and then shared. The numbers must agree with those ModeNumber returns,
  // since expressions compare one with the other.
  static const std::map<std::string, int> modes = {
      {"BitmapMode", 0},   {"GrayScaleMode", 1},      {"IndexedMode", 2},  {"RGBMode", 3},
      {"CMYKMode", 4},     {"HSLMode", 5},            {"HSBMode", 6},      {"MultichannelMode", 7},
      {"DuotoneMode", 8},  {"LabMode", 9},            {"Gray16Mode", 10},  {"RGB48Mode", 11},
      {"Lab48Mode", 12},   {"CMYK64Mode", 13},        {"DeepMultichannelMode", 14},
      {"Duotone16Mode", 15}};
  return modes;
}

// The interface's mode number of a document mode enumeration value and depth.
int ModeNumber(TypeID mode, int depth) {
  // Depths of 16 and more share one number per mode: RGB at 16 or 32 gives 11, which equals
  // RGB48Mode, and at 8 gives 3, RGBMode. Bitmap and indexed colour ignore the depth, and an
  // unlisted mode gives -1, which matches no named constant.
  const bool deep = depth >= 16;
  switch (mode) {
    case code::enumBitmap: return 0;
    case code::enumGrayscale: return deep ? 10 : 1;
    case code::enumIndexedColor: return 2;
    case code::classRGBColor: return deep ? 11 : 3;
    case code::enumCMYK: return deep ? 13 : 4;
    case code::enumMultichannel: return deep ? 14 : 7;
    case code::enumDuotone: return deep ? 15 : 8;
    case code::enumLab: return deep ? 12 : 9;
    default: return -1;
  }
}

// Recursive descent that computes the value while it parses. Precedence comes from the call order
// Or, And, Compare, Unary, Primary, and i_ only moves forward. One object serves one Run, and it
// holds references, so text and context must outlive it.
class Parser {
 public:
  Parser(const std::string& text, const EnableContext& context) : s_(text), c_(context) {}

  bool Run() {
    int v = Or();
    Skip();
    // Leftover text is an error, so 1 < 2 < 3 fails at the second <, because Compare takes one
    // operator at most.
    if (i_ != s_.size()) Fail("unexpected \"" + s_.substr(i_) + "\"");
    // An expression that depends on the document is false without one.
    if (usesDocument_ && !c_.hasDocument) return false;
    return v != 0;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw HostFailure(kBadParameter, "\"" + s_ + "\": " + what);
  }
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Take(const char* op) {
    Skip();
    size_t n = std::char_traits<char>::length(op);
    if (s_.compare(i_, n, op) == 0) {
      i_ += n;
      return true;
    }
    return false;
  }
  int Or() {
    int v = And();
    while (Take("||")) {
      // The right side is parsed before the values are combined; v || And() would leave its text
      // unread when v is already true. So an unknown name there fails, and a document name there
      // sets usesDocument_, whatever v is.
      int r = And();
      v = (v || r) ? 1 : 0;
    }
    return v;
  }
  int And() {
    int v = Compare();
    while (Take("&&")) {
      int r = Compare();
      v = (v && r) ? 1 : 0;
    }
    return v;
  }
  int Compare() {
    int v = Unary();
    if (Take("==")) return v == Unary();
    if (Take("!=")) return v != Unary();
    // The two-character operators are tried before < and >, or <= would be taken as < followed by
    // a stray =.
    if (Take("<=")) return v <= Unary();
    if (Take(">=")) return v >= Unary();
    if (Take("<")) return v < Unary();
    if (Take(">")) return v > Unary();
    return v;
  }
  int Unary() {
    if (Take("!")) return Unary() ? 0 : 1;
    return Primary();
  }
  int Primary() {
    Skip();
    if (Take("(")) {
      int v = Or();
      if (!Take(")")) Fail("missing )");
      return v;
    }
    if (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
      int v = 0;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
        // Checked before multiplying: v is at most 100000000 past this point, so the result is at
        // most 1000000009 and fits a 32-bit int.
        if (v > 100000000) Fail("number too large");
        v = v * 10 + (s_[i_++] - '0');
      }
      return v;
    }
    std::string name;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      name.push_back(s_[i_++]);
    if (name.empty()) Fail(i_ < s_.size() ? "unexpected \"" + s_.substr(i_) + "\"" : "unexpected end");
    if (name == "in") {
      if (!Take("(")) Fail("in needs (");
      int x = Or();
      // Or() stands left of || in the loop so that each list item is parsed even after a match.
      // in(x) without a list gives 0.
      bool found = false;
      while (Take(",")) found = (Or() == x) || found;
      if (!Take(")")) Fail("missing ) after in(...");
      return found ? 1 : 0;
    }
    if (name == "true") return 1;
    if (name == "false") return 0;
    if (name == "PSHOP_ImageMode") {
      usesDocument_ = true;
      return c_.hasDocument ? ModeNumber(c_.mode, c_.depth) : -1;
    }
    if (name == "PSHOP_ImageDepth") {
      usesDocument_ = true;
      return c_.hasDocument ? c_.depth : 0;
    }
    if (name == "PSHOP_NumTrueChannels" || name == "PSHOP_NumChannels") {
      usesDocument_ = true;
      return c_.hasDocument ? c_.channels : 0;
    }
    auto it = ModeConstants().find(name);
    if (it == ModeConstants().end()) Fail("unknown name " + name);
    return it->second;
  }

  const std::string& s_;
  const EnableContext& c_;
  size_t i_ = 0;
  bool usesDocument_ = false;
};

}  // namespace

bool EvaluateEnableExpression(const std::string& expression, const EnableContext& context) {
  return Parser(expression, context).Run();
}

}  // namespace tessela::hostapp
