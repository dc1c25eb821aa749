#include "tessela/hostapp/descriptor_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// ---------------------------------------------------------------------------
// A small JSON reader: the text comes from users, so every error says where.

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // written without fraction or exponent
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
  int line = 1, column = 1;

  const Json* Member(const char* name) const {
    for (const auto& [k, v] : members)
      if (k == name) return &v;
    return nullptr;
  }
};

class Parser {
 public:
  Parser(const std::string& text, const std::string& source) : t_(text), source_(source) {}

  Json Document() {
    Json v = Value(0);
    Space();
    if (i_ < t_.size()) Fail("unexpected text after the end");
    return v;
  }

  [[noreturn]] void FailAt(int line, int column, const std::string& what) const {
    throw HostFailure(kBadParameter, source_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
  }
  [[noreturn]] void Fail(const std::string& what) const { FailAt(line_, column_, what); }

 private:
  void Advance() {
    if (t_[i_] == '\n') ++line_, column_ = 1;
    else ++column_;
    ++i_;
  }
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) Advance();
  }
  bool Take(char c) {
    Space();
    if (i_ < t_.size() && t_[i_] == c) {
      Advance();
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }

  Json Value(int depth) {
    if (depth > 64) Fail("nested too deeply");
    Space();
    Json v;
    v.line = line_, v.column = column_;
    if (i_ >= t_.size()) Fail("unexpected end of the text");
    const char c = t_[i_];
    if (c == '{') {
      Advance();
      v.kind = Json::Object;
      if (Take('}')) return v;
      do {
        Space();
        if (i_ >= t_.size() || t_[i_] != '"') Fail("expected a key in double quotes");
        std::string key = StringBody();
        for (const auto& m : v.members)
          if (m.first == key) Fail("the key \"" + key + "\" appears twice");
        Expect(':');
        v.members.emplace_back(std::move(key), Value(depth + 1));
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      Advance();
      v.kind = Json::Array;
      if (Take(']')) return v;
      do v.items.push_back(Value(depth + 1));
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = Json::String;
      v.text = StringBody();
    } else if (Word("true")) {
      v.kind = Json::Bool, v.boolean = true;
    } else if (Word("false")) {
      v.kind = Json::Bool;
    } else if (Word("null")) {
      v.kind = Json::Null;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = Json::Number;
      const size_t start = i_;
      v.integral = true;
      if (t_[i_] == '-') Advance();
      while (i_ < t_.size() && ((t_[i_] >= '0' && t_[i_] <= '9') || t_[i_] == '.' || t_[i_] == 'e' ||
                                t_[i_] == 'E' || t_[i_] == '+' || t_[i_] == '-')) {
        if (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E') v.integral = false;
        Advance();
      }
      const std::string number = t_.substr(start, i_ - start);
      char* end = nullptr;
      v.number = std::strtod(number.c_str(), &end);
      if (end != number.c_str() + number.size() || !std::isfinite(v.number))
        FailAt(v.line, v.column, "\"" + number + "\" is not a number");
    } else {
      Fail(std::string("unexpected character '") + c + "'");
    }
    return v;
  }

  bool Word(const char* w) {
    const size_t n = std::strlen(w);
    if (t_.compare(i_, n, w) != 0) return false;
    for (size_t k = 0; k < n; ++k) Advance();
    return true;
  }

  void Utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 63));
    else if (cp < 0x10000) out += char(0xE0 | cp >> 12), out += char(0x80 | ((cp >> 6) & 63)), out += char(0x80 | (cp & 63));
    else out += char(0xF0 | cp >> 18), out += char(0x80 | ((cp >> 12) & 63)), out += char(0x80 | ((cp >> 6) & 63)), out += char(0x80 | (cp & 63));
  }

  uint32_t Hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= t_.size()) Fail("unfinished \\u escape");
      const char h = t_[i_];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= uint32_t(h - '0');
      else if (h >= 'a' && h <= 'f') v |= uint32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= uint32_t(h - 'A' + 10);
      else Fail("bad \\u escape");
      Advance();
    }
    return v;
  }

  std::string StringBody() {
    Advance();  // the opening quote
    std::string out;
    while (true) {
      if (i_ >= t_.size()) Fail("unfinished text (a double quote is missing)");
      const char c = t_[i_];
      if (c == '"') {
        Advance();
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character inside a text; write it as an escape");
      if (c != '\\') {
        out += c;
        Advance();
        continue;
      }
      Advance();
      if (i_ >= t_.size()) Fail("unfinished escape");
      const char e = t_[i_];
      Advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && t_.compare(i_, 2, "\\u") == 0) {
            Advance(), Advance();
            uint32_t lo = Hex4();
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          Utf8(cp, out);
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  const std::string& t_;
  const std::string& source_;
  size_t i_ = 0;
  int line_ = 1, column_ = 1;
};

// ---------------------------------------------------------------------------
// JSON to descriptor

class Builder {
 public:
  explicit Builder(const Parser& p) : p_(p) {}

  Descriptor Object(const Json& j) {
    if (j.kind != Json::Object) Fail(j, "a descriptor must be a JSON object { ... }");
    Descriptor d;
    for (const auto& [key, value] : j.members) d.Put(ID(j, key), ValueOf(value));
    return d;
  }

 private:
  [[noreturn]] void Fail(const Json& at, const std::string& what) const { p_.FailAt(at.line, at.column, what); }

  TypeID ID(const Json& at, const std::string& text) const {
    if (text.empty()) Fail(at, "an empty name where a code or string ID belongs");
    return IDFromJson(text);
  }

  std::string Text(const Json& j, const char* what) const {
    if (j.kind != Json::String) Fail(j, std::string(what) + " must be a text in double quotes");
    return j.text;
  }

  // Only the members a form knows may appear, so that a typo is not silently dropped.
  void OnlyMembers(const Json& j, std::initializer_list<const char*> allowed) const {
    for (const auto& [k, v] : j.members) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || k == a;
      if (!ok) Fail(v, "\"" + k + "\" does not belong here");
    }
  }

  static bool IsInt32(double n) { return n == std::floor(n) && n >= -2147483648.0 && n <= 2147483647.0; }

  Value ValueOf(const Json& j) {
    switch (j.kind) {
      case Json::Bool: return Value::Boolean(j.boolean);
      case Json::String: return Value::String(j.text);
      case Json::Number:
        if (j.integral) {
          if (!IsInt32(j.number)) Fail(j, "integer out of the 32-bit range");
          return Value::Integer(static_cast<int32_t>(j.number));
        }
        return Value::Float(j.number);
      case Json::Array: Fail(j, "a list is written {\"list\": [...]}");
      case Json::Null: Fail(j, "null is not a value; leave the key out");
      case Json::Object: break;
    }
    if (const Json* v = j.Member("integer")) {
      OnlyMembers(j, {"integer"});
      if (v->kind != Json::Number || !IsInt32(v->number)) Fail(*v, "\"integer\" must be a whole number");
      return Value::Integer(static_cast<int32_t>(v->number));
    }
    if (const Json* v = j.Member("float")) {
      OnlyMembers(j, {"float"});
      if (v->kind != Json::Number) Fail(*v, "\"float\" must be a number");
      return Value::Float(v->number);
    }
    if (const Json* v = j.Member("text")) {
      OnlyMembers(j, {"text"});
      return Value::String(Text(*v, "\"text\""));
    }
    if (const Json* v = j.Member("boolean")) {
      OnlyMembers(j, {"boolean"});
      if (v->kind != Json::Bool) Fail(*v, "\"boolean\" must be true or false");
      return Value::Boolean(v->boolean);
    }
    if (const Json* unit = j.Member("unit")) {
      OnlyMembers(j, {"unit", "value"});
      const Json* v = j.Member("value");
      if (!v || v->kind != Json::Number) Fail(j, "a unit value needs a number \"value\"");
      return Value::UnitFloat(ID(*unit, Text(*unit, "\"unit\"")), v->number);
    }
    if (const Json* type = j.Member("enum")) {
      OnlyMembers(j, {"enum", "value"});
      const Json* v = j.Member("value");
      if (!v) Fail(j, "an enumerated value needs its \"value\"");
      return Value::Enumerated(ID(*type, Text(*type, "\"enum\"")), ID(*v, Text(*v, "\"value\"")));
    }
    if (const Json* list = j.Member("list")) {
      OnlyMembers(j, {"list"});
      if (list->kind != Json::Array) Fail(*list, "\"list\" must be a JSON array [...]");
      List l;
      for (const Json& item : list->items) l.Append(ValueOf(item));
      return Value::ListOf(std::move(l));
    }
    if (const Json* ref = j.Member("reference")) {
      OnlyMembers(j, {"reference"});
      if (ref->kind != Json::Array || ref->items.empty())
        Fail(*ref, "\"reference\" must be a JSON array of elements, innermost first");
      Reference r;
      for (const Json& e : ref->items) r.Append(Element(e));
      return Value::Ref(std::move(r));
    }
    if (const Json* path = j.Member("path")) {
      OnlyMembers(j, {"path"});
      return Value::Alias(Text(*path, "\"path\""));
    }
    if (const Json* data = j.Member("data")) {
      OnlyMembers(j, {"data"});
      const std::string hex = Text(*data, "\"data\"");
      if (hex.size() % 2) Fail(*data, "\"data\" must hold pairs of hexadecimal digits");
      std::vector<uint8_t> bytes;
      for (size_t k = 0; k < hex.size(); k += 2) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + k, "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(hex[k])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[k + 1])))
          Fail(*data, "\"data\" must hold hexadecimal digits");
        bytes.push_back(static_cast<uint8_t>(v));
      }
      return Value::Data(std::move(bytes));
    }
    if (const Json* cls = j.Member("class")) {
      OnlyMembers(j, {"class", "object", "global"});
      const TypeID c = ID(*cls, Text(*cls, "\"class\""));
      bool global = false;
      if (const Json* g = j.Member("global")) {
        if (g->kind != Json::Bool) Fail(*g, "\"global\" must be true or false");
        global = g->boolean;
      }
      if (const Json* object = j.Member("object")) {
        Descriptor d = Object(*object);
        return global ? Value::GlobalObject(c, std::move(d)) : Value::Object(c, std::move(d));
      }
      return global ? Value::GlobalClass(c) : Value::Class(c);
    }
    Fail(j, "not a value form this host knows (see docs/descriptor-json.md)");
  }

  RefElement Element(const Json& e) {
    if (e.kind != Json::Object) Fail(e, "a reference element must be a JSON object");
    const Json* cls = e.Member("class");
    if (!cls) Fail(e, "a reference element needs its \"class\"");
    RefElement r;
    r.desiredClass = ID(*cls, Text(*cls, "\"class\""));
    r.form = formClass;
    int forms = 0;
    if (const Json* v = e.Member("index")) {
      if (v->kind != Json::Number || v->number < 0 || v->number != std::floor(v->number) || v->number > 4294967295.0)
        Fail(*v, "\"index\" must be a whole number from 0");
      r.form = formIndex, r.index = static_cast<uint32_t>(v->number), ++forms;
    }
    if (const Json* v = e.Member("id")) {
      if (v->kind != Json::Number || v->number < 0 || v->number != std::floor(v->number) || v->number > 4294967295.0)
        Fail(*v, "\"id\" must be a whole number from 0");
      r.form = formIdentifier, r.identifier = static_cast<uint32_t>(v->number), ++forms;
    }
    if (const Json* v = e.Member("name")) r.form = formName, r.name = Text(*v, "\"name\""), ++forms;
    if (const Json* v = e.Member("offset")) {
      if (v->kind != Json::Number || !IsInt32(v->number)) Fail(*v, "\"offset\" must be a whole number");
      r.form = formOffset, r.offset = static_cast<int32_t>(v->number), ++forms;
    }
    if (const Json* v = e.Member("property")) r.form = formProperty, r.property = ID(*v, Text(*v, "\"property\"")), ++forms;
    if (const Json* v = e.Member("enum")) {
      const Json* value = e.Member("value");
      if (!value) Fail(e, "an enumerated element needs its \"value\"");
      r.form = formEnumerated;
      r.enumType = ID(*v, Text(*v, "\"enum\""));
      r.enumValue = ID(*value, Text(*value, "\"value\""));
      ++forms;
    }
    if (forms > 1) Fail(e, "a reference element has one form: index, id, name, offset, property or enum");
    OnlyMembers(e, {"class", "index", "id", "name", "offset", "property", "enum", "value"});
    if (e.Member("value") && r.form != formEnumerated) Fail(e, "\"value\" belongs to an \"enum\" element");
    return r;
  }

  const Parser& p_;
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
  if (IsRunTimeID(id) && TypeIDToStringID(id, text)) return text.size() == 4 ? "sid:" + text : text;
  if (Printable4(id)) return FourCCText(id);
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
  if (text.size() == 4) return TS_FOURCC(text[0], text[1], text[2], text[3]);
  return StringIDToTypeID(text);
}

Descriptor DescriptorFromJson(const std::string& text, const std::string& source) {
  Parser parser(text, source);
  Json root = parser.Document();
  return Builder(parser).Object(root);
}

std::string DescriptorToJson(const Descriptor& d, int indent) {
  Writer w(indent);
  w.Object(d, 0);
  return w.out;
}

}  // namespace tessela::hostapp
