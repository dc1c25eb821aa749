#include "tessela/hostapp/descriptor_json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// "sid:" with nothing after it names no string ID: taking it as the empty one would
// let the writer put out a name ("") that no reader accepts back.
bool NoName(const std::string& text) { return text.empty() || text == "sid:"; }


// ---------------------------------------------------------------------------
// JSON to descriptor. nlohmann-json checks the syntax and hands over one event per
// token; the reader builds the descriptor from those events without a tree in
// between. The library does not say where an event's token lies, so the reader
// keeps its own cursor in the text: between two events there is only white space
// and ':' or ',', so each token starts at the first other character after the end
// of the previous one. That keeps every error at a line and column, and costs one
// pass over the text.

// A member of a value form or reference element, kept until its object closes:
// the form is known only once all its members are read.
struct Field {
  enum Kind { Null, Bool, Number, String, Array, Object };
  explicit Field(Kind k) : kind(k) {}

  Kind kind;
  size_t at = 0;  // offset of the value in the text
  bool boolean = false;
  double number = 0;
  bool integral = false;  // written without fraction or exponent
  std::string text;
  Descriptor object;  // "object": {...}
  List list;          // "list": [...]
  Reference reference;  // "reference": [...]
};

// The members each form and reference element may have: anything else is refused
// as soon as its key is read, so that a typo is not silently dropped and no object
// of the forms collects more than a handful of members.
constexpr const char* kFormMembers[] = {"integer", "float", "text", "boolean", "unit",   "value", "enum",
                                        "list",    "reference", "path", "data", "class", "object", "global"};
constexpr const char* kElementMembers[] = {"class", "index", "id", "name", "offset", "property", "enum", "value"};

// How deeply values may nest: deeper is refused before it costs stack or memory.
constexpr size_t kMaxDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsInt32(double n) { return n == std::floor(n) && n >= -2147483648.0 && n <= 2147483647.0; }

class Reader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(const std::string& text, const std::string& source) : t_(text), source_(source) {
    if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) cursor_ = 3;  // the library skips a byte-order mark
  }

  Descriptor Result() {
    if (!nlohmann::json::sax_parse(t_, this)) FailAt(cursor_, "not valid JSON");  // every refusal throws first
    return std::move(result_);
  }

  // ---- events
  bool null() override { return Scalar(Token(4), Field(Field::Null)); }
  bool boolean(bool v) override {
    Field f(Field::Bool);
    f.boolean = v;
    return Scalar(Token(v ? 4 : 5), std::move(f));
  }
  bool number_integer(number_integer_t v) override { return Number(static_cast<double>(v), true); }
  bool number_unsigned(number_unsigned_t v) override { return Number(static_cast<double>(v), true); }
  bool number_float(number_float_t v, const string_t& written) override {
    // Whole numbers too large for 64 bits arrive here; they are still integers.
    return Number(v, written.find_first_of(".eE") == std::string::npos);
  }
  bool string(string_t& v) override {
    const size_t at = StringToken();
    NoNul(v, at);
    Field f(Field::String);
    f.text = std::move(v);
    return Scalar(at, std::move(f));
  }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text

  bool start_object(std::size_t) override {
    const size_t at = Token(1);
    Open(at);
    if (frames_.empty()) return Push(Frame::Descriptor, at);
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::Descriptor:
      case Frame::List: return Push(Frame::Form, at);
      case Frame::Reference: return Push(Frame::Element, at);
      case Frame::Form: return Push(f.field == "object" ? Frame::Descriptor : Frame::Skip, at);
      case Frame::Element:
      case Frame::Skip: return Push(Frame::Skip, at);
    }
    return false;
  }

  bool start_array(std::size_t) override {
    const size_t at = Token(1);
    Open(at);
    if (frames_.empty()) FailAt(at, "a descriptor must be a JSON object { ... }");
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::Descriptor:
      case Frame::List: FailAt(at, "a list is written {\"list\": [...]}");
      case Frame::Reference: FailAt(at, "a reference element must be a JSON object");
      case Frame::Form:
        return Push(f.field == "list" ? Frame::List : f.field == "reference" ? Frame::Reference : Frame::Skip, at);
      case Frame::Element:
      case Frame::Skip: return Push(Frame::Skip, at);
    }
    return false;
  }

  bool key(string_t& k) override {
    const size_t at = StringToken();
    NoNul(k, at);
    last_ = Last::Key;
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::Descriptor: {
        if (NoName(k)) FailAt(at, "an empty name where a code or string ID belongs");
        f.key = IDFromJson(k);
        auto [seen, added] = f.keys.try_emplace(f.key, k);
        if (!added)
          FailAt(at, seen->second == k ? "the key \"" + k + "\" appears twice"
                                       : "the key \"" + k + "\" names the same ID as the key \"" + seen->second + "\"");
        return true;
      }
      case Frame::Form: return Member(f, at, std::move(k), kFormMembers);
      case Frame::Element: return Member(f, at, std::move(k), kElementMembers);
      default: return true;
    }
  }

  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    Diagnose(position, e.what());
  }

 private:
  enum class Last { Nothing, Open, Key, Value };

  struct Frame {
    enum Kind { Descriptor, Form, Element, List, Reference, Skip };
    Frame(Kind k, size_t offset, bool isArray) : kind(k), at(offset), array(isArray) {}

    Kind kind;
    size_t at;   // offset of the opening bracket
    bool array;  // [ rather than {
    // Descriptor: what is built, the IDs of its keys with the text that named
    // them (repeats are refused in constant time) and the key being read.
    tessela::hostapp::Descriptor descriptor;
    std::unordered_map<TypeID, std::string> keys;
    TypeID key = 0;
    // Form, Element: the members read so far and the one being read.
    std::vector<std::pair<std::string, Field>> fields;
    std::string field;
    // List, Reference.
    tessela::hostapp::List list;
    tessela::hostapp::Reference reference;
  };

  [[noreturn]] void FailAt(size_t offset, const std::string& what) const {
    int line = 1, column = 1;
    for (size_t i = 0; i < offset && i < t_.size(); ++i) {
      if (t_[i] == '\n') ++line, column = 1;
      else ++column;
    }
    throw HostFailure(kBadParameter, source_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
  }

  // ---- the cursor
  size_t Start() const {
    size_t p = cursor_;
    while (p < t_.size() && (IsSpace(t_[p]) || t_[p] == ',' || t_[p] == ':')) ++p;
    return p;
  }
  size_t Token(size_t length) {
    const size_t at = Start();
    cursor_ = at + length;
    return at;
  }
  size_t StringToken() {
    const size_t at = Start();
    size_t p = at + 1;
    while (p < t_.size() && t_[p] != '"') p += t_[p] == '\\' ? 2 : 1;  // the library has checked the text
    cursor_ = p + 1;
    return at;
  }
  size_t NumberToken() {
    const size_t at = number_ = Start();
    size_t p = at;
    auto digits = [&] {
      while (p < t_.size() && IsDigit(t_[p])) ++p;
    };
    if (t_[p] == '-') ++p;
    if (t_[p] == '0') ++p;  // a leading zero is a number of its own
    else digits();
    if (p < t_.size() && t_[p] == '.') ++p, digits();
    if (p < t_.size() && (t_[p] == 'e' || t_[p] == 'E')) {
      ++p;
      if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) ++p;
      digits();
    }
    cursor_ = p;
    return at;
  }

  // ---- building
  void Open(size_t at) {
    if (frames_.size() > kMaxDepth) FailAt(at, "nested too deeply");
    last_ = Last::Open;
  }
  bool Push(Frame::Kind kind, size_t at) {
    frames_.emplace_back(kind, at, t_[at] == '[');
    return true;
  }

  bool Member(Frame& f, size_t at, std::string name, const auto& allowed) {
    if (std::find_if(std::begin(allowed), std::end(allowed), [&](const char* a) { return name == a; }) ==
        std::end(allowed))
      FailAt(at, "\"" + name + "\" does not belong here");
    for (const auto& [k, v] : f.fields)
      if (k == name) FailAt(at, "the key \"" + name + "\" appears twice");
    f.field = std::move(name);
    return true;
  }

  bool Number(double v, bool integral) {
    Field f(Field::Number);
    f.number = v;
    f.integral = integral;
    return Scalar(NumberToken(), std::move(f));
  }

  bool Scalar(size_t at, Field f) {
    if (frames_.size() > kMaxDepth) FailAt(at, "nested too deeply");
    last_ = Last::Value;
    f.at = at;
    if (frames_.empty()) FailAt(at, "a descriptor must be a JSON object { ... }");
    Frame& top = frames_.back();
    switch (top.kind) {
      case Frame::Descriptor:
      case Frame::List: Deliver(top, Plain(f)); break;
      case Frame::Reference: FailAt(at, "a reference element must be a JSON object");
      case Frame::Form:
      case Frame::Element: top.fields.emplace_back(std::move(top.field), std::move(f)); break;
      case Frame::Skip: break;
    }
    return true;
  }

  // A value in a descriptor or list.
  void Deliver(Frame& to, Value v) {
    if (to.kind == Frame::Descriptor) to.descriptor.PutNew(to.key, std::move(v));
    else to.list.Append(std::move(v));
  }

  bool Close() {
    last_ = Last::Value;
    cursor_ = Start() + 1;
    Frame done = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      result_ = std::move(done.descriptor);
      return true;
    }
    Frame& parent = frames_.back();
    switch (done.kind) {
      case Frame::Form: Deliver(parent, Form(done)); break;
      case Frame::Element: parent.reference.Append(Element(done)); break;
      default:
        if (parent.kind == Frame::Skip) break;
        // A container as a member of a form or element: kept as one for the form's checks.
        Field f(done.array ? Field::Array : Field::Object);
        f.at = done.at;
        f.object = std::move(done.descriptor);
        f.list = std::move(done.list);
        f.reference = std::move(done.reference);
        parent.fields.emplace_back(std::move(parent.field), std::move(f));
    }
    return true;
  }

  // ---- values
  Value Plain(const Field& f) {
    switch (f.kind) {
      case Field::Bool: return Value::Boolean(f.boolean);
      case Field::String: return Value::String(f.text);
      case Field::Number:
        if (f.integral) {
          if (!IsInt32(f.number)) FailAt(f.at, "integer out of the 32-bit range");
          return Value::Integer(static_cast<int32_t>(f.number));
        }
        return Value::Float(f.number);
      default: FailAt(f.at, "null is not a value; leave the key out");
    }
  }

  TypeID ID(const Field& f, const char* what) const {
    const std::string& text = Text(f, what);
    if (NoName(text)) FailAt(f.at, "an empty name where a code or string ID belongs");
    return IDFromJson(text);
  }

  const std::string& Text(const Field& f, const char* what) const {
    if (f.kind != Field::String) FailAt(f.at, std::string(what) + " must be a text in double quotes");
    return f.text;
  }

  template <class F>
  static auto Get(F& j, const char* name) -> decltype(&j.fields.front().second) {
    for (auto& [k, v] : j.fields)
      if (k == name) return &v;
    return nullptr;
  }

  void OnlyMembers(const Frame& j, std::initializer_list<const char*> allowed) const {
    for (const auto& field : j.fields) {
      const std::string& k = field.first;
      if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }) == allowed.end())
        FailAt(field.second.at, "\"" + k + "\" does not belong here");
    }
  }

  std::vector<uint8_t> Hex(const Field& data) const {
    const std::string& hex = Text(data, "\"data\"");
    if (hex.size() % 2) FailAt(data.at, "\"data\" must hold pairs of hexadecimal digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t k = 0; k < hex.size(); k += 2) {
      const int hi = HexValue(hex[k]), lo = HexValue(hex[k + 1]);
      if (hi < 0 || lo < 0) {
        const size_t bad = hi < 0 ? k : k + 1;
        FailAt(data.at, "\"data\" must hold hexadecimal digits; character " + std::to_string(bad + 1) + " is not one");
      }
      bytes[k / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return bytes;
  }

  // The value a form object stands for.
  Value Form(Frame& j) {
    if (const Field* v = Get(j, "integer")) {
      OnlyMembers(j, {"integer"});
      if (v->kind != Field::Number || !IsInt32(v->number)) FailAt(v->at, "\"integer\" must be a whole number");
      return Value::Integer(static_cast<int32_t>(v->number));
    }
    if (const Field* v = Get(j, "float")) {
      OnlyMembers(j, {"float"});
      if (v->kind != Field::Number) FailAt(v->at, "\"float\" must be a number");
      return Value::Float(v->number);
    }
    if (const Field* v = Get(j, "text")) {
      OnlyMembers(j, {"text"});
      return Value::String(Text(*v, "\"text\""));
    }
    if (const Field* v = Get(j, "boolean")) {
      OnlyMembers(j, {"boolean"});
      if (v->kind != Field::Bool) FailAt(v->at, "\"boolean\" must be true or false");
      return Value::Boolean(v->boolean);
    }
    if (const Field* unit = Get(j, "unit")) {
      OnlyMembers(j, {"unit", "value"});
      const Field* v = Get(j, "value");
      if (!v || v->kind != Field::Number) FailAt(j.at, "a unit value needs a number \"value\"");
      return Value::UnitFloat(ID(*unit, "\"unit\""), v->number);
    }
    if (const Field* type = Get(j, "enum")) {
      OnlyMembers(j, {"enum", "value"});
      const Field* v = Get(j, "value");
      if (!v) FailAt(j.at, "an enumerated value needs its \"value\"");
      return Value::Enumerated(ID(*type, "\"enum\""), ID(*v, "\"value\""));
    }
    if (Field* list = Get(j, "list")) {
      OnlyMembers(j, {"list"});
      if (list->kind != Field::Array) FailAt(list->at, "\"list\" must be a JSON array [...]");
      return Value::ListOf(std::move(list->list));
    }
    if (Field* ref = Get(j, "reference")) {
      OnlyMembers(j, {"reference"});
      if (ref->kind != Field::Array || ref->reference.Empty())
        FailAt(ref->at, "\"reference\" must be a JSON array of elements, innermost first");
      return Value::Ref(std::move(ref->reference));
    }
    if (const Field* path = Get(j, "path")) {
      OnlyMembers(j, {"path"});
      return Value::Alias(Text(*path, "\"path\""));
    }
    if (const Field* data = Get(j, "data")) {
      OnlyMembers(j, {"data"});
      return Value::Data(Hex(*data));
    }
    if (const Field* cls = Get(j, "class")) {
      OnlyMembers(j, {"class", "object", "global"});
      const TypeID c = ID(*cls, "\"class\"");
      bool global = false;
      if (const Field* g = Get(j, "global")) {
        if (g->kind != Field::Bool) FailAt(g->at, "\"global\" must be true or false");
        global = g->boolean;
      }
      if (Field* object = Get(j, "object")) {
        if (object->kind != Field::Object) FailAt(object->at, "a descriptor must be a JSON object { ... }");
        Descriptor d = std::move(object->object);
        return global ? Value::GlobalObject(c, std::move(d)) : Value::Object(c, std::move(d));
      }
      return global ? Value::GlobalClass(c) : Value::Class(c);
    }
    FailAt(j.at, "not a value form this host knows (see docs/descriptor-json.md)");
  }

  RefElement Element(const Frame& e) {
    const Field* cls = Get(e, "class");
    if (!cls) FailAt(e.at, "a reference element needs its \"class\"");
    RefElement r;
    r.desiredClass = ID(*cls, "\"class\"");
    r.form = formClass;
    int forms = 0;
    auto whole = [&](const Field& v, const char* what) {
      if (v.kind != Field::Number || v.number < 0 || v.number != std::floor(v.number) || v.number > 4294967295.0)
        FailAt(v.at, std::string(what) + " must be a whole number from 0");
      return static_cast<uint32_t>(v.number);
    };
    if (const Field* v = Get(e, "index")) r.form = formIndex, r.index = whole(*v, "\"index\""), ++forms;
    if (const Field* v = Get(e, "id")) r.form = formIdentifier, r.identifier = whole(*v, "\"id\""), ++forms;
    if (const Field* v = Get(e, "name")) r.form = formName, r.name = Text(*v, "\"name\""), ++forms;
    if (const Field* v = Get(e, "offset")) {
      if (v->kind != Field::Number || !IsInt32(v->number)) FailAt(v->at, "\"offset\" must be a whole number");
      r.form = formOffset, r.offset = static_cast<int32_t>(v->number), ++forms;
    }
    if (const Field* v = Get(e, "property")) r.form = formProperty, r.property = ID(*v, "\"property\""), ++forms;
    if (const Field* v = Get(e, "enum")) {
      const Field* value = Get(e, "value");
      if (!value) FailAt(e.at, "an enumerated element needs its \"value\"");
      r.form = formEnumerated;
      r.enumType = ID(*v, "\"enum\"");
      r.enumValue = ID(*value, "\"value\"");
      ++forms;
    }
    if (forms > 1) FailAt(e.at, "a reference element has one form: index, id, name, offset, property or enum");
    if (Get(e, "value") && r.form != formEnumerated) FailAt(e.at, "\"value\" belongs to an \"enum\" element");
    return r;
  }

  // Texts and names in descriptors end at a zero, as the plug-ins and action files
  // read them, so one written \u0000 would come back cut short there.
  void NoNul(const std::string& text, size_t at) const {
    if (text.find('\0') != std::string::npos)
      FailAt(at, "a text cannot hold the character \\u0000 (descriptor texts end there)");
  }

  // ---- syntax errors
  // The library says only how far it read; what was expected there follows from
  // the last event, so the message names it as a person would.
  [[noreturn]] void Diagnose(size_t position, const char* library) const {
    size_t p = Blank(cursor_);
    switch (last_) {
      case Last::Key:
        if (p >= t_.size() || t_[p] != ':') FailAt(p, "expected ':'");
        BadValue(Blank(p + 1), position, library);
      case Last::Open:
        if (frames_.back().array) BadValue(p, position, library);
        BadKey(p, position, library);
      case Last::Nothing: BadValue(p, position, library);
      case Last::Value:
        // A digit right after a number: the library reads "01" as 0 and then 1.
        if (p == cursor_ && p < t_.size() && IsDigit(t_[p]) && cursor_ > number_ && IsDigit(t_[cursor_ - 1]))
          BadValue(number_, position, library);
        if (frames_.empty()) FailAt(p, "unexpected text after the end");
        if (p < t_.size() && t_[p] == ',') {
          if (frames_.back().array) BadValue(Blank(p + 1), position, library);
          BadKey(Blank(p + 1), position, library);
        }
        FailAt(p, frames_.back().array ? "expected ']'" : "expected '}'");
    }
    Unexplained(position, library);
  }

  size_t Blank(size_t p) const {
    while (p < t_.size() && IsSpace(t_[p])) ++p;
    return p;
  }

  [[noreturn]] void BadKey(size_t p, size_t position, const char* library) const {
    if (p < t_.size() && t_[p] == '"') BadString(p, position, library);
    FailAt(p, "expected a key in double quotes");
  }

  [[noreturn]] void BadValue(size_t p, size_t position, const char* library) const {
    if (p >= t_.size()) FailAt(p, "unexpected end of the text");
    const char c = t_[p];
    if (c == '"') BadString(p, position, library);
    if (c == '-' || IsDigit(c)) {
      size_t e = p;
      while (e < t_.size() && (IsDigit(t_[e]) || (t_[e] && std::strchr(".eE+-", t_[e])))) ++e;
      FailAt(p, "\"" + t_.substr(p, e - p) + "\" is not a number");
    }
    FailAt(p, std::string("unexpected character '") + c + "'");
  }

  [[noreturn]] void BadString(size_t p, size_t position, const char* library) const {
    for (++p;; ++p) {
      if (p >= t_.size()) FailAt(p, "unfinished text (a double quote is missing)");
      const char c = t_[p];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) FailAt(p, "a control character inside a text; write it as an escape");
      if (c != '\\') continue;
      if (++p >= t_.size()) FailAt(p, "unfinished escape");
      if (t_[p] == 'u') {
        for (int k = 1; k <= 4; ++k) {
          if (p + k >= t_.size()) FailAt(p + k, "unfinished \\u escape");
          if (HexValue(t_[p + k]) < 0) FailAt(p + k, "bad \\u escape");
        }
        p += 4;
      } else if (!std::strchr("\"\\/bfnrt", t_[p]) || t_[p] == '\0') {
        FailAt(p - 1, std::string("unknown escape \\") + t_[p]);
      }
    }
    // Escapes and characters are well formed: the text is not UTF-8, or a \u
    // escape is half of a surrogate pair. The library's words say which.
    Unexplained(position, library);
  }

  [[noreturn]] void Unexplained(size_t position, const char* library) const {
    // "[json.exception...] parse error at line 1, column 9: syntax error while
    // parsing value - invalid string: ill-formed UTF-8 byte; last read: ..."
    std::string why = library;
    if (const size_t last = why.find("; last read"); last != std::string::npos) why.erase(last);
    const size_t text = why.find("invalid string: ");
    if (text != std::string::npos) why = "not a valid text: " + why.substr(text + 16);
    else if (const size_t dash = why.find(" - "); dash != std::string::npos) why = "not valid JSON: " + why.substr(dash + 3);
    FailAt(position ? position - 1 : 0, why);
  }

  const std::string& t_;
  const std::string& source_;
  size_t cursor_ = 0;  // just past the token of the last event
  size_t number_ = 0;  // where the last number began
  Last last_ = Last::Nothing;
  std::vector<Frame> frames_;
  Descriptor result_;
};

// ---------------------------------------------------------------------------
// Descriptor to JSON

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string FloatText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  // Shorter when it reads back the same.
  for (int p = 1; p < 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) {
      s = buf;
      break;
    }
  }
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // a float stays a float
  return s;
}

class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  void Object(const Descriptor& d, int level) {
    if (d.Count() == 0) {
      out += "{}";
      return;
    }
    out += "{";
    bool first = true;
    for (const auto& [key, value] : d.Items()) {
      out += first ? "" : ",";
      first = false;
      Break(level + 1);
      out += Quote(IDToJson(key)) + (indent_ ? ": " : ":");
      ValueOf(value, level + 1);
    }
    Break(level);
    out += "}";
  }

  std::string out;

 private:
  void Break(int level) {
    if (indent_ == 0) return;
    out += "\n";
    out.append(static_cast<size_t>(level * indent_), ' ');
  }

  void ValueOf(const Value& v, int level) {
    switch (v.type) {
      case typeInteger: out += std::to_string(v.integer); break;
      case typeFloat: out += FloatText(v.number); break;
      case typeUnitFloat: out += "{\"unit\": " + Quote(IDToJson(v.unit)) + ", \"value\": " + FloatText(v.number) + "}"; break;
      case typeChar: out += Quote(v.text); break;
      case typeBoolean: out += v.integer ? "true" : "false"; break;
      case typeEnumerated:
        out += "{\"enum\": " + Quote(IDToJson(v.enumType)) + ", \"value\": " + Quote(IDToJson(v.enumValue)) + "}";
        break;
      case typeType: out += "{\"class\": " + Quote(IDToJson(v.classID)) + "}"; break;
      case typeGlobalClass: out += "{\"class\": " + Quote(IDToJson(v.classID)) + ", \"global\": true}"; break;
      case typeObject:
      case typeGlobalObject:
        out += "{\"class\": " + Quote(IDToJson(v.classID)) + (v.type == typeGlobalObject ? ", \"global\": true" : "") +
               ", \"object\": ";
        if (v.object) Object(*v.object, level);
        else out += "{}";
        out += "}";
        break;
      case typeValueList: {
        out += "{\"list\": [";
        bool first = true;
        if (v.list)
          for (const Value& item : v.list->Items()) {
            out += first ? "" : ", ";
            first = false;
            ValueOf(item, level + 1);
          }
        out += "]}";
        break;
      }
      case typeObjectReference: {
        out += "{\"reference\": [";
        bool first = true;
        if (v.reference)
          for (const RefElement& e : v.reference->Elements()) {
            out += first ? "" : ", ";
            first = false;
            Element(e);
          }
        out += "]}";
        break;
      }
      case typeAlias: out += "{\"path\": " + Quote(v.text) + "}"; break;
      case typeRawData: {
        std::string hex;
        char buf[3];
        for (uint8_t b : v.data) std::snprintf(buf, sizeof buf, "%02x", b), hex += buf;
        out += "{\"data\": \"" + hex + "\"}";
        break;
      }
      default: out += "{\"text\": " + Quote("<value of type " + FourCCText(v.type) + ">") + "}"; break;
    }
  }

  void Element(const RefElement& e) {
    out += "{\"class\": " + Quote(IDToJson(e.desiredClass));
    switch (e.form) {
      case formIndex: out += ", \"index\": " + std::to_string(e.index); break;
      case formIdentifier: out += ", \"id\": " + std::to_string(e.identifier); break;
      case formName: out += ", \"name\": " + Quote(e.name); break;
      case formOffset: out += ", \"offset\": " + std::to_string(e.offset); break;
      case formProperty: out += ", \"property\": " + Quote(IDToJson(e.property)); break;
      case formEnumerated:
        out += ", \"enum\": " + Quote(IDToJson(e.enumType)) + ", \"value\": " + Quote(IDToJson(e.enumValue));
        break;
      default: break;
    }
    out += "}";
  }

  int indent_;
};

bool Printable4(TypeID id) {
  for (int s = 24; s >= 0; s -= 8) {
    const char c = static_cast<char>(id >> s);
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

std::string IDToJson(TypeID id) {
  std::string text;
  if (IsRunTimeID(id) && TypeIDToStringID(id, text)) {
    // A name the reader would take as a code or as one of its prefixed forms keeps
    // the "sid:" prefix ("sid:sid:x" is the string ID "sid:x").
    const bool prefixed = text.rfind("sid:", 0) == 0 || text.rfind("code:", 0) == 0 || text.rfind("num:", 0) == 0;
    return text.size() == 4 || prefixed ? "sid:" + text : text;
  }
  if (Printable4(id)) {
    // Four characters that would be read back as a string ID's code keep their prefix.
    const std::string code = FourCCText(id);
    return IDFromName(code) == id ? code : "code:" + code;
  }
  return "num:" + std::to_string(id);
}

TypeID IDFromJson(const std::string& text) {
  if (text.rfind("sid:", 0) == 0) return StringIDToTypeID(text.substr(4));
  if (text.rfind("code:", 0) == 0 && text.size() == 9) {
    const std::string c = text.substr(5);
    return TS_FOURCC(c[0], c[1], c[2], c[3]);
  }
  if (text.rfind("num:", 0) == 0 && text.size() > 4) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 4, &end, 10);
    if (end && *end == '\0' && v <= 0xFFFFFFFFul) return static_cast<TypeID>(v);
  }
  return IDFromName(text);
}

Descriptor DescriptorFromJson(const std::string& text, const std::string& source) {
  return Reader(text, source).Result();
}

std::string DescriptorToJson(const Descriptor& d, int indent) {
  Writer w(indent);
  w.Object(d, 0);
  return w.out;
}

}  // namespace tessela::hostapp
