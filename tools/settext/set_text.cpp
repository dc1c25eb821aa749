/*
 * Converts action sets between a readable text form and the big-endian binary form. Going to
 * binary, Lexer cuts the text into tokens and Compiler, a recursive-descent parser with one token
 * of lookahead, appends bytes to Writer buffers; nested parts get their own buffer because their
 * count is stored in front of them. The first error is thrown as a CompileError and turned into a
 * message by CompileSetText. Going to text, ParseSetFile packs the bytes and hands them to the
 * protocol parser, and PrintSetText walks the resulting ActionFile with Printer, whose left-out
 * fields rely on the defaults in Compiler.
 */
#include "set_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "block_pack.h"
#include "tessela/protocol/action_parser.h"
#include "tessela/protocol/module_stream.h"

namespace tessela::settext {

namespace {

using protocol::ActionFile;

// ---------------------------------------------------------------------------
// Binary writing (big-endian)
// ---------------------------------------------------------------------------

class Writer {
 public:
  std::vector<uint8_t> bytes;

  void Byte(uint8_t b) { bytes.push_back(b); }
  // The cast to unsigned comes before the shift, so negative values split by their bit pattern: -2
  // is FFFE and gives FF FE.
  void Short(int16_t v) {
    Byte(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    Byte(static_cast<uint8_t>(v));
  }
  void Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(u >> shift));
  }
  void Double(double v) {
    // The bit pattern of the double goes out unchanged, highest byte first: 1.0 is
    // 3FF0000000000000 and starts with 3F F0.
    const auto u = std::bit_cast<uint64_t>(v);
    for (int shift = 56; shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(u >> shift));
  }
  void Raw(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
  void Append(const Writer& other) { bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end()); }
  void CountedText(const std::string& text) {
    Int(static_cast<int32_t>(text.size()));
    Raw(text);
  }
  // The count includes the two-byte zero terminator: "AB" gives 00 00 00 03, 00 41, 00 42, 00 00,
  // and an empty text has count 1. Units must not exceed 0xFFFF, since higher bits are dropped
  // here; Compiler::UnicodeText checks this for text from the user.
  void Unicode(const std::vector<uint32_t>& units) {
    Int(static_cast<int32_t>(units.size() + 1));
    for (uint32_t unit : units) {
      Byte(static_cast<uint8_t>(unit >> 8));
      Byte(static_cast<uint8_t>(unit));
    }
    Byte(0);
    Byte(0);
  }
};

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------

struct Token {
  enum Kind { kEnd, kWord, kString, kCode, kOpen, kClose } kind = kEnd;
  std::string word;             // kWord
  std::vector<uint32_t> units;  // kString, kCode: characters after escapes
  int line = 0;
  int column = 0;
};

struct CompileError {
  int line;
  int column;
  std::string what;
};

// Cuts the text into tokens on demand. Once the text is used up, each further call of Next returns
// a kEnd token, so callers may look at the end repeatedly.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  Token Next() {
    SkipBlanks();
    Token token;
    token.line = line_;
    token.column = column_;
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (c == '{' || c == '}') {
      Take();
      token.kind = c == '{' ? Token::kOpen : Token::kClose;
    } else if (c == '"' || c == '\'') {
      token.kind = c == '"' ? Token::kString : Token::kCode;
      Take();
      ReadQuoted(c, token);
    } else {
      // The character here is no break character, as blanks, #, braces and quotes were handled
      // before, so the loop takes at least one and Next makes progress.
      token.kind = Token::kWord;
      while (pos_ < text_.size() && !IsBreak(text_[pos_])) token.word += Take();
    }
    return token;
  }

 private:
  static bool IsBreak(char c) {
    // A word ends at one of these even without a blank, so 16#note is the word 16 followed by a
    // comment.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '"' || c == '\'' ||
           c == '#';
  }

  char Take() {
    // pos_ moves forward only here, which keeps line and column in step with it. Columns count
    // bytes, so a two-byte UTF-8 character moves the column by two.
    const char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // A comment stops before its line feed, which the blank branch then takes. A # inside quotes
      // does not get here, as ReadQuoted consumes the whole quoted text.
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') Take();
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        Take();
      } else {
        break;
      }
    }
  }

  [[noreturn]] void Fail(const std::string& what) { throw CompileError{line_, column_, what}; }
  [[noreturn]] void FailAt(int line, int column, const std::string& what) { throw CompileError{line, column, what}; }

  // Reads exactly the given number of digits, so text after the escape stays separate: \x412 is A
  // followed by 2. The digits 41 give 0 * 16 + 4, then 4 * 16 + 1 = 65.
  uint32_t Hex(int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= text_.size()) Fail("unfinished escape");
      const char c = Take();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Fail(std::string("'") + c + "' is not a hex digit");
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }

  // One UTF-8 character as its code point.
  uint32_t Utf8() {
    const int line = line_, column = column_;
    const auto lead = static_cast<unsigned char>(Take());
    if (lead < 0x80) return lead;
    int extra = 0;
    uint32_t cp = 0;
    // The high bits of the lead byte tell how many continuation bytes follow, each adding six
    // bits: for C3 A9, cp starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      FailAt(line, column, "the text is not valid UTF-8");
    }
    for (int i = 0; i < extra; ++i) {
      if (pos_ >= text_.size()) FailAt(line, column, "the text is not valid UTF-8");
      const auto next = static_cast<unsigned char>(Take());
      if ((next & 0xC0) != 0x80) FailAt(line, column, "the text is not valid UTF-8");
      cp = (cp << 6) | (next & 0x3F);
    }
    return cp;
  }

  void ReadQuoted(char quote, Token& token) {
    for (;;) {
      // Quoted text must close on its own line; a line break inside it is written as an escape.
      // The error points at the opening quote, because the end of the line would not show which
      // quote was left open.
      if (pos_ >= text_.size() || text_[pos_] == '\n')
        FailAt(token.line, token.column, "the quoted text is not closed");
      if (text_[pos_] == quote) {
        Take();
        return;
      }
      if (text_[pos_] != '\\') {
        // Units hold whole code points here, even above U+FFFF; UnicodeText and Bytes later refuse
        // what their storage cannot hold.
        token.units.push_back(Utf8());
        continue;
      }
      const int line = line_, column = column_;
      Take();
      if (pos_ >= text_.size()) FailAt(line, column, "unfinished escape");
      const char e = Take();
      switch (e) {
        case '"': token.units.push_back('"'); break;
        case '\'': token.units.push_back('\''); break;
        case '\\': token.units.push_back('\\'); break;
        case 'n': token.units.push_back('\n'); break;
        case 'r': token.units.push_back('\r'); break;
        case 't': token.units.push_back('\t'); break;
        case 'x': token.units.push_back(Hex(2)); break;
        case 'u': token.units.push_back(Hex(4)); break;
        default: FailAt(line, column, std::string("unknown escape \\") + e);
      }
    }
  }

  // A reference, not a copy, so the text must outlive the lexer, as the argument of CompileSetText
  // does.
  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

// ---------------------------------------------------------------------------
// The compiler
// ---------------------------------------------------------------------------

class Compiler {
 public:
  // Reads the first token at once, so a lexer error can already be thrown here; construct it
  // inside the try block, as CompileSetText does.
  explicit Compiler(const std::string& text) : lexer_(text) { Advance(); }

  std::vector<uint8_t> Set() {
    ExpectWord("set");
    const std::vector<uint32_t> name = UnicodeText("the set name");
    Open();
    int32_t version = 16;
    bool expanded = false;
    Writer effects;
    int32_t count = 0;
    Fields fields;
    while (!AtClose()) {
      const Token field = Word("a set field");
      // An effect may occur many times, so it bypasses the duplicate check that the single fields
      // go through.
      if (field.word == "effect") {
        Effect(effects);
        ++count;
      } else if (field.word == "version") {
        fields.Once(field, *this);
        version = Integer<int32_t>("the version");
      } else if (field.word == "expanded") {
        fields.Once(field, *this);
        expanded = Boolean();
      } else {
        Fail(field, "unknown set field '" + field.word + "'");
      }
    }
    Close();
    if (current_.kind != Token::kEnd) Fail(current_, "one set per file: text after the set's closing brace");
    // The stored order is fixed, whatever the order of the fields in the text: version, name,
    // expanded, effect count, effects.
    Writer out;
    out.Int(version);
    out.Unicode(name);
    out.Byte(expanded ? 1 : 0);
    out.Int(count);
    out.Append(effects);
    return std::move(out.bytes);
  }

  [[noreturn]] void Fail(const Token& at, const std::string& what) { throw CompileError{at.line, at.column, what}; }

 private:
  // Catches fields given twice within one block.
  struct Fields {
    // Each block makes its own Fields, so "expanded" may appear once in the set and again in each
    // effect and command.
    std::set<std::string> seen;
    void Once(const Token& field, Compiler& compiler) {
      if (!seen.insert(field.word).second) compiler.Fail(field, "'" + field.word + "' is given twice");
    }
  };

  void Advance() { current_ = lexer_.Next(); }

  Token Take() {
    Token token = current_;
    // Advancing reads the token after this one, so a lexer error further on is reported before the
    // caller's own check of the returned token.
    Advance();
    return token;
  }

  Token Word(const char* what) {
    if (current_.kind != Token::kWord) Fail(current_, std::string("expected ") + what);
    return Take();
  }

  void ExpectWord(const char* word) {
    if (current_.kind != Token::kWord || current_.word != word)
      Fail(current_, std::string("expected '") + word + "'");
    Advance();
  }

  void Open() {
    if (current_.kind != Token::kOpen) Fail(current_, "expected '{'");
    Advance();
  }

  bool AtClose() {
    // Without this, an unclosed block would be reported as a missing field or value instead of a
    // missing brace.
    if (current_.kind == Token::kEnd) Fail(current_, "the text ends before a closing '}'");
    return current_.kind == Token::kClose;
  }

  void Close() {
    if (current_.kind != Token::kClose) Fail(current_, "expected '}'");
    Advance();
  }

  // Checks the value range that Writer::Unicode relies on. The token is kept so that errors point
  // at the text although Take has moved on.
  std::vector<uint32_t> UnicodeText(const char* what) {
    if (current_.kind != Token::kString) Fail(current_, std::string("expected ") + what + " as a \"text\"");
    const Token token = Take();
    for (uint32_t unit : token.units) {
      if (unit > 0xFFFF) Fail(token, "a character beyond U+FFFF cannot be stored in a name or text");
      if (unit == 0) Fail(token, "a zero character would end the name or text early");
    }
    return token.units;
  }

  std::string Bytes(const Token& token) {
    std::string out;
    for (uint32_t unit : token.units) {
      if (unit > 0xFF) Fail(token, "a character beyond U+00FF cannot be stored in an ID, event or title");
      // One byte per character, not UTF-8: U+00E9, given as C3 A9 in the text, becomes the single
      // byte E9.
      out += static_cast<char>(unit);
    }
    return out;
  }

  std::string ByteText(const char* what) {
    if (current_.kind != Token::kString) Fail(current_, std::string("expected ") + what + " as a \"text\"");
    return Bytes(Take());
  }

  std::string CodeText(const char* what) {
    if (current_.kind != Token::kCode) Fail(current_, std::string("expected ") + what + " as a 'code'");
    const Token token = Take();
    std::string code = Bytes(token);
    if (code.size() != 4) Fail(token, "a code has exactly four characters");
    return code;
  }

  // An ID: 'code' (stored with length 0) or "stringID".
  void ID(Writer& out, const char* what) {
    // Length 0 tells the reader that four code bytes follow, while a string ID brings its own
    // length: 'abcd' gives 00 00 00 00 61 62 63 64, and "abcde" gives 00 00 00 05 and five bytes.
    if (current_.kind == Token::kCode) {
      out.Int(0);
      out.Raw(CodeText(what));
    } else if (current_.kind == Token::kString) {
      // Copied because ByteText moves current_ on and the error below needs the old position. An
      // empty ID would be stored with length 0 and so be taken for a code.
      const Token token = current_;
      std::string id = ByteText(what);
      if (id.empty()) Fail(token, "an empty string ID cannot be stored; write a 'code' instead");
      out.CountedText(id);
    } else {
      Fail(current_, std::string("expected ") + what + " as 'code' or \"stringID\"");
    }
  }

  template <typename T>
  T Integer(const char* what) {
    const Token token = Word(what);
    const std::string& w = token.word;
    int64_t value = 0;
    const char* first = w.data();
    const char* last = w.data() + w.size();
    bool negative = false;
    // The sign is taken off first so that 0x can follow it: -0x10 is parsed as 10 in base 16 and
    // negated to -16.
    if (first < last && *first == '-') {
      negative = true;
      ++first;
    }
    int base = 10;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
      base = 16;
      first += 2;
    }
    // Parsed in 64 bits, so a value too large for T is still known and refused below: 300 for the
    // uint8_t dialog options fails instead of wrapping to 44. The end must reach last, so 12abc is
    // refused too.
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || first == last) Fail(token, std::string("expected ") + what + " as a whole number");
    if (negative) value = -value;
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
      Fail(token, std::string(what) + " " + w + " is out of range");
    return static_cast<T>(value);
  }

  double Real(const char* what) {
    const Token token = Word(what);
    double value = 0;
    const char* first = token.word.data();
    const char* last = first + token.word.size();
    // from_chars ignores the locale, so the decimal point is a dot on every system, and it reads
    // inf and nan, which Number can print.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) Fail(token, std::string("expected ") + what + " as a number");
    return value;
  }

  bool Boolean() {
    const Token token = Word("true or false");
    if (token.word == "true") return true;
    if (token.word == "false") return false;
    Fail(token, "expected true or false");
  }

  void Effect(Writer& out) {
    const std::vector<uint32_t> name = UnicodeText("the effect name");
    Open();
    int16_t functionKey = 0, colour = 0;
    bool shift = false, commandKey = false, expanded = false;
    Writer commands;
    int32_t count = 0;
    Fields fields;
    while (!AtClose()) {
      const Token field = Word("an effect field");
      if (field.word == "command") {
        Command(commands);
        ++count;
        continue;
      }
      fields.Once(field, *this);
      if (field.word == "function-key") {
        functionKey = Integer<int16_t>("the function key");
      } else if (field.word == "shift") {
        shift = Boolean();
      } else if (field.word == "command-key") {
        commandKey = Boolean();
      } else if (field.word == "colour") {
        colour = Integer<int16_t>("the colour");
      } else if (field.word == "expanded") {
        expanded = Boolean();
      } else {
        Fail(field, "unknown effect field '" + field.word + "'");
      }
    }
    Close();
    // The name comes first in the text but is stored after the key, modifier and colour fields, so
    // nothing is written to out before the block is closed.
    out.Short(functionKey);
    out.Byte(shift ? 1 : 0);
    out.Byte(commandKey ? 1 : 0);
    out.Short(colour);
    out.Unicode(name);
    out.Byte(expanded ? 1 : 0);
    out.Int(count);
    out.Append(commands);
  }

  void Command(Writer& out) {
    bool byCode = false;
    std::string event;
    if (current_.kind == Token::kCode) {
      byCode = true;
      event = CodeText("the event");
    } else {
      event = ByteText("the event's string ID");
    }
    Open();
    std::string title;
    // Of these switches, enabled is the one that starts as true. Printer leaves out fields that
    // hold these defaults, so a default changed here must change there too.
    bool expanded = false, enabled = true, dialog = false, hasDescriptor = false;
    uint8_t options = 0;
    Writer descriptor;
    Fields fields;
    while (!AtClose()) {
      const Token field = Word("a command field");
      fields.Once(field, *this);
      if (field.word == "title") {
        title = ByteText("the title");
      } else if (field.word == "expanded") {
        expanded = Boolean();
      } else if (field.word == "enabled") {
        enabled = Boolean();
      } else if (field.word == "dialog") {
        dialog = Boolean();
      } else if (field.word == "dialog-options") {
        options = Integer<uint8_t>("the dialog options");
      } else if (field.word == "descriptor") {
        hasDescriptor = true;
        Descriptor(descriptor, 0);
      } else {
        Fail(field, "unknown command field '" + field.word + "'");
      }
    }
    Close();
    out.Byte(expanded ? 1 : 0);
    out.Byte(enabled ? 1 : 0);
    out.Byte(dialog ? 1 : 0);
    out.Byte(options);
    // A code event is stored as the tag long and its four bytes, a string event as the tag TEXT, a
    // length and its bytes: "abcde" gives TEXT, 00 00 00 05, abcde.
    if (byCode) {
      out.Raw("long");
      out.Raw(event);
    } else {
      out.Raw("TEXT");
      out.CountedText(event);
    }
    out.CountedText(title);
    // -1 (FF FF FF FF) announces that a descriptor follows, 0 that none does. With 0 the
    // descriptor buffer is empty, so the Append below adds nothing.
    out.Int(hasDescriptor ? -1 : 0);
    out.Append(descriptor);
  }

  // "class name" ID { items }
  void Descriptor(Writer& out, int depth) {
    // Limits the recursion so that deeply nested input ends in an error, not a stack overflow;
    // depth 200 still passes, 201 fails.
    if (depth > 200) Fail(current_, "descriptors nest too deep");
    out.Unicode(UnicodeText("the class name"));
    ID(out, "the class ID");
    Open();
    Writer items;
    int32_t count = 0;
    while (!AtClose()) {
      ID(items, "a key");
      Value(items, depth);
      ++count;
    }
    Close();
    out.Int(count);
    out.Append(items);
  }

  // type word, then the value it announces.
  void Value(Writer& out, int depth) {
    const Token type = Word("a value type");
    // The type words equal the four-byte tags stored in the file, except obj, whose tag ends in a
    // blank that a word cannot hold.
    const std::string& t = type.word;
    if (t == "alis") {
      out.Raw("alis");
      const Token data = current_;
      const std::string hex = ByteText("the alias data as hex digits");
      if (hex.size() % 2 != 0) Fail(data, "the alias data needs two hex digits per byte");
      // Two digits make one byte: "0aff" gives count 2 and the bytes 0A FF; an empty string gives
      // count 0.
      out.Int(static_cast<int32_t>(hex.size() / 2));
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // The end is compared as well because from_chars stops at the first bad digit without an
        // error: 1g would otherwise pass as 1.
        if (ec != std::errc() || end != hex.data() + i + 2) Fail(data, "the alias data is not hex digits");
        out.Byte(static_cast<uint8_t>(value));
      }
    } else if (t == "bool") {
      out.Raw("bool");
      out.Byte(Boolean() ? 1 : 0);
    } else if (t == "doub") {
      out.Raw("doub");
      out.Double(Real("the value"));
    } else if (t == "enum") {
      out.Raw("enum");
      ID(out, "the enumeration type");
      ID(out, "the enumeration value");
    } else if (t == "long") {
      out.Raw("long");
      out.Int(Integer<int32_t>("the value"));
    } else if (t == "obj") {
      out.Raw("obj ");
      Reference(out);
    } else if (t == "Objc" || t == "GlbO") {
      out.Raw(t);
      Descriptor(out, depth + 1);
    } else if (t == "TEXT") {
      out.Raw("TEXT");
      out.Unicode(UnicodeText("the text"));
    } else if (t == "type" || t == "GlbC") {
      out.Raw(t);
      // The class name before the ID has no place in the text form, so an empty one is stored:
      // count 1 and a zero unit.
      out.Unicode({});
      ID(out, "the class ID");
    } else if (t == "UntF") {
      out.Raw("UntF");
      // The unit is four bare bytes, without the length that ID would put in front.
      out.Raw(CodeText("the unit"));
      out.Double(Real("the value"));
    } else if (t == "VlLs") {
      // Lists share the depth count with descriptors, so nesting the two in turn meets the same
      // limit.
      if (depth > 200) Fail(type, "lists nest too deep");
      out.Raw("VlLs");
      Open();
      Writer elements;
      int32_t count = 0;
      while (!AtClose()) {
        Value(elements, depth + 1);
        ++count;
      }
      Close();
      out.Int(count);
      out.Append(elements);
    } else {
      Fail(type, "unknown value type '" + t + "'");
    }
  }

  // { form ID fields ... }
  void Reference(Writer& out) {
    Open();
    Writer elements;
    int32_t count = 0;
    while (!AtClose()) {
      const Token form = Word("a reference form");
      const std::string& f = form.word;
      static const std::set<std::string> kForms = {"Clss", "Enmr", "indx", "name", "prop", "rele", "Idnt"};
      if (!kForms.count(f)) Fail(form, "unknown reference form '" + f + "'");
      // Each form starts with its tag, an empty class name and the class ID; Clss has nothing
      // more, the others add the fields below.
      elements.Raw(f);
      elements.Unicode({});
      ID(elements, "the class ID");
      if (f == "Enmr") {
        ID(elements, "the enumeration type");
        ID(elements, "the enumeration value");
      } else if (f == "indx" || f == "rele" || f == "Idnt") {
        elements.Int(Integer<int32_t>("the number"));
      } else if (f == "name") {
        elements.Unicode(UnicodeText("the name"));
      } else if (f == "prop") {
        ID(elements, "the property key");
      }
      ++count;
    }
    Close();
    out.Int(count);
    out.Append(elements);
  }

  Lexer lexer_;
  Token current_;
};

// ---------------------------------------------------------------------------
// The printer
// ---------------------------------------------------------------------------

std::string Escaped(const std::string& text, char quote) {
  std::string out(1, quote);
  for (unsigned char c : text) {
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      // Two digits are what Hex(2) reads back, so byte E9 becomes \xE9 and a digit after it stays
      // separate.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

std::string Text(const std::string& text) { return Escaped(text, '"'); }

// A name or text stored as UTF-16: only the low byte of each character survives
// reading, and a zero byte came from a character like U+0100, since a zero
// character ends the text. It is written as such a character to read back the same.
std::string UnicodeText(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\0') continue;
    std::string piece = Escaped(text.substr(start, i - start), '"');
    out += piece.substr(1, piece.size() - 2);
    if (i < text.size()) out += "\\u0100";
    start = i + 1;
  }
  return "\"" + out + "\"";
}

// Four characters are a code (the player sends them as one); anything else a string ID.
std::string Id(const std::string& id) { return id.size() == 4 ? Escaped(id, '\'') : Escaped(id, '"'); }

std::string Number(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, such
  // as 0.1; 64 characters are more than enough for it.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

bool EndsWithAtn(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // Lowercases ASCII letters without the locale: 'A' is 65 and 65 + 32 is 'a', so .ATN matches
  // too.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".atn";
}

// Builds the text in out. Effect, Command and Items add whole lines through Line, while Value and
// Reference return strings, as a value starts in the middle of its key's line.
class Printer {
 public:
  std::string out;

  void File(const ActionFile& file) {
    // A parsed name that still ends in ".atn" lost one such ending already; giving
    // it back keeps the name as it is when the text is compiled and read again.
    std::string name = file.name;
    if (EndsWithAtn(name)) name += ".atn";
    out += "set " + UnicodeText(name) + " {\n";
    if (file.expanded) Line(1, "expanded true");
    for (const protocol::ActionSet* effect : file.effects)
      if (effect) Effect(*effect);
    out += "}\n";
  }

 private:
  void Line(int depth, const std::string& text) { out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + text + "\n"; }

  void Effect(const protocol::ActionSet& effect) {
    Line(1, "effect " + UnicodeText(effect.name) + " {");
    if (effect.functionKey != 0) Line(2, "function-key " + std::to_string(effect.functionKey));
    if (effect.shiftKey) Line(2, "shift true");
    if (effect.commandKey) Line(2, "command-key true");
    if (effect.colour != 0) Line(2, "colour " + std::to_string(effect.colour));
    if (effect.expanded) Line(2, "expanded true");
    for (const protocol::Action* action : effect.commands)
      if (action) Command(*action);
    Line(1, "}");
  }

  void Command(const protocol::Action& action) {
    Line(2, "command " + Text(action.event) + " {");
    if (!action.title.empty()) Line(3, "title " + Text(action.title));
    if (action.expanded) Line(3, "expanded true");
    if (!action.enabled) Line(3, "enabled false");
    if (action.withDialog) Line(3, "dialog true");
    if (action.dialogOptions != 0) Line(3, "dialog-options " + std::to_string(action.dialogOptions));
    if (action.descriptor) {
      const auto& d = *action.descriptor;
      Line(3, "descriptor " + UnicodeText(d.className) + " " + Id(d.classID) + " {");
      Items(d.items, 4);
      Line(3, "}");
    }
    Line(2, "}");
  }

  void Items(const protocol::PtrArray<protocol::DescriptorItem>& items, int depth) {
    for (const protocol::DescriptorItem* item : items)
      if (item) Line(depth, Id(item->key) + " " + Value(*item, depth));
  }

  // The type word and value of an item; nested blocks continue on further lines.
  std::string Value(const protocol::DescriptorItem& item, int depth) {
    using namespace protocol;
    switch (item.kind) {
      case kItemalis: {
        const auto& a = static_cast<const Itemalis&>(item);
        std::string hex;
        char two[4];
        for (uint8_t b : a.data) {
          std::snprintf(two, sizeof two, "%02x", b);
          hex += two;
        }
        return "alis \"" + hex + "\"";
      }
      case kItembool: return std::string("bool ") + (static_cast<const Itembool&>(item).value ? "true" : "false");
      case kItemdoub: return "doub " + Number(static_cast<const Itemdoub&>(item).value);
      case kItemenum: {
        const auto& e = static_cast<const Itemenum&>(item);
        return "enum " + Id(e.enumType) + " " + Id(e.value);
      }
      case kItemlong: return "long " + std::to_string(static_cast<const Itemlong&>(item).value);
      case kItemobj: return "obj " + Reference(static_cast<const Itemobj&>(item));
      case kItemObjc: {
        const auto& o = static_cast<const ItemObjc&>(item);
        std::string text = "Objc " + UnicodeText(o.object->className) + " " + Id(o.object->classID) + " {\n";
        // Items writes to the out of its own object, which the current line has not reached yet. A
        // separate Printer collects the nested lines so they can be returned inside this value.
        Printer inner;
        inner.Items(o.object->items, depth + 1);
        return text + inner.out + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
      }
      case kItemTEXT: return "TEXT " + UnicodeText(static_cast<const ItemTEXT&>(item).text);
      case kItemtype: return "type " + Id(static_cast<const Itemtype&>(item).classID);
      case kItemUntF: {
        const auto& u = static_cast<const ItemUntF&>(item);
        return "UntF " + Escaped(u.unit, '\'') + " " + Number(u.value);
      }
      case kItemVlLs: {
        const auto& list = static_cast<const ItemVlLs&>(item);
        if (list.elements.Count() == 0) return "VlLs { }";
        std::string text = "VlLs {\n";
        for (const DescriptorItem* element : list.elements)
          if (element) text += std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') + Value(*element, depth + 1) + "\n";
        return text + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
      }
      // The compiler refuses ? as an unknown value type, so text with a kind that has no case here
      // fails to compile instead of losing the item silently.
      default: return "?";
    }
  }

  static std::string Reference(const protocol::Itemobj& obj) {
    using namespace protocol;
    std::string text = "{";
    for (const RefItem* element : obj.reference) {
      if (!element) continue;
      text += " ";
      text += RefFormCode(element->form);
      text += " " + Id(element->classID);
      switch (element->form) {
        case kRefEnmr: {
          const auto& e = static_cast<const RefEnmr&>(*element);
          text += " " + Id(e.enumType) + " " + Id(e.value);
          break;
        }
        case kRefindx: text += " " + std::to_string(static_cast<const Refindx&>(*element).index); break;
        case kRefname: text += " " + UnicodeText(static_cast<const Refname&>(*element).name); break;
        case kRefprop: text += " " + Id(static_cast<const Refprop&>(*element).property); break;
        case kRefrele: text += " " + std::to_string(static_cast<const Refrele&>(*element).offset); break;
        default: break;
      }
    }
    return text + " }";
  }
};

}  // namespace

// out is replaced only on success; on a CompileError it keeps its old content and error reads like
// "3:14: expected '{'".
bool CompileSetText(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  try {
    Compiler compiler(text);
    out = compiler.Set();
    return true;
  } catch (const CompileError& e) {
    error = std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what;
    return false;
  }
}

std::string PrintSetText(const ActionFile& file) {
  Printer printer;
  printer.File(file);
  return printer.out;
}

bool ParseSetFile(const std::vector<uint8_t>& data, ActionFile& file, std::string& error) {
  // The protocol parser reads packed blocks, so the plain file bytes are packed first, with the
  // same start value the module packer uses for its sets.
  const std::vector<uint8_t> block = PackBlock(data, protocol::kSetStart);
  protocol::ParseReport report;
  if (protocol::ParseActionSet(block.data(), file, &report, block.size())) return true;
  error = report.message + " (at byte " + std::to_string(report.offset) + ")";
  return false;
}

}  // namespace tessela::settext
