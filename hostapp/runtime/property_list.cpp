// The property-list text of a plug-in library: [plugin] sections, one per entry, and
// [terminology N] sections with the scripting dictionary.
#include <cctype>

#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp {
namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw HostFailure(kBadParameter, "line " + std::to_string(line) + ": " + what);
}

std::vector<PropertyToken> Tokenize(const std::string& text, int line) {
  std::vector<PropertyToken> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;  // the rest of the line is a comment
    } else if (c == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) Fail(line, "unterminated four-character code");
      std::string code = text.substr(i + 1, end - i - 1);
      if (code.size() != 4) Fail(line, "'" + code + "' is not four characters");
      PropertyToken t{PropertyToken::kCode, code};
      t.code = (TypeID(uint8_t(code[0])) << 24) | (TypeID(uint8_t(code[1])) << 16) |
               (TypeID(uint8_t(code[2])) << 8) | TypeID(uint8_t(code[3]));
      tokens.push_back(std::move(t));
      i = end + 1;
    } else if (c == '"') {
      std::string value;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char ch = text[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch != '\\') {
          value.push_back(ch);
          continue;
        }
        if (i >= text.size()) break;
        char e = text[i++];
        switch (e) {
          case 'n': value.push_back('\n'); break;
          case 't': value.push_back('\t'); break;
          case 'r': value.push_back('\r'); break;
          case '0': value.push_back('\0'); break;
          case 'x': {
            int v = 0, digits = 0;
            while (i < text.size() && digits < 2 && std::isxdigit(static_cast<unsigned char>(text[i]))) {
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                                                                               : (std::tolower(text[i]) - 'a' + 10));
              ++i;
              ++digits;
            }
            if (digits == 0) Fail(line, "\\x without digits");
            value.push_back(static_cast<char>(v));
            break;
          }
          default: value.push_back(e); break;  // \" \\ and any other character as itself
        }
      }
      if (!closed) Fail(line, "unterminated text");
      tokens.push_back(PropertyToken{PropertyToken::kText, value});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      size_t start = i;
      ++i;
      while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
      std::string number = text.substr(start, i - start);
      PropertyToken t{PropertyToken::kNumber, number};
      try {
        size_t used = 0;
        t.number = std::stoll(number, &used, 0);
        if (used != number.size()) Fail(line, "bad number " + number);
      } catch (const std::logic_error&) {
        Fail(line, "bad number " + number);
      }
      tokens.push_back(std::move(t));
    } else {
      size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#') ++i;
      tokens.push_back(PropertyToken{PropertyToken::kWord, text.substr(start, i - start)});
    }
  }
  return tokens;
}

const PropertyToken& Expect(const PropertyLine& l, size_t index, PropertyToken::Kind kind,
                            const char* what) {
  if (index >= l.tokens.size() || l.tokens[index].kind != kind)
    Fail(l.lineNumber, "\"" + l.key + "\" needs " + what);
  return l.tokens[index];
}

void ApplyEntryLine(PluginEntryInfo& e, const PropertyLine& l) {
  const std::string& k = l.key;
  if (k == "kind") {
    e.kind = Expect(l, 0, PropertyToken::kCode, "a four-character code").code;
  } else if (k == "name") {
    e.name = Expect(l, 0, PropertyToken::kText, "a text").text;
  } else if (k == "category") {
    e.category = Expect(l, 0, PropertyToken::kText, "a text").text;
  } else if (k == "version") {
    e.interfaceVersion = static_cast<uint32_t>(Expect(l, 0, PropertyToken::kNumber, "a number").number);
  } else if (k == "entry") {
    e.entryName = Expect(l, 0, PropertyToken::kText, "a text").text;
  } else if (k == "resource") {
    e.resourceID = static_cast<int>(Expect(l, 0, PropertyToken::kNumber, "a number").number);
  } else if (k == "terminology") {
    e.hasTerminology = true;
    e.terminologyVersion = static_cast<int>(Expect(l, 0, PropertyToken::kNumber, "a version").number);
    e.terminologyClass = Expect(l, 1, PropertyToken::kCode, "a class code").code;
    e.terminologyEvent = Expect(l, 2, PropertyToken::kCode, "an event code").code;
    e.terminologyResource = static_cast<int>(Expect(l, 3, PropertyToken::kNumber, "a resource ID").number);
    e.scope = Expect(l, 4, PropertyToken::kText, "a scope text").text;
  } else if (k == "enable") {
    e.enableExpression = Expect(l, 0, PropertyToken::kText, "a text").text;
  } else if (k == "modes") {
    for (const auto& t : l.tokens) e.modes.push_back(t.text);
  } else if (k == "filtercase") {
    FilterCaseInfo fc;
    fc.inputHandling = static_cast<int>(Expect(l, 0, PropertyToken::kNumber, "four numbers").number);
    fc.outputHandling = static_cast<int>(Expect(l, 1, PropertyToken::kNumber, "four numbers").number);
    fc.flags1 = static_cast<int>(Expect(l, 2, PropertyToken::kNumber, "four numbers").number);
    fc.flags2 = static_cast<int>(Expect(l, 3, PropertyToken::kNumber, "four numbers").number);
    e.filterCases.push_back(fc);
  } else {
    e.otherLines.push_back(l);
  }
}

}  // namespace

PropertyList ParsePropertyList(const std::string& text) {
  PropertyList list;
  enum { kNone, kEntry, kTerminology } section = kNone;
  Terminology* terminology = nullptr;
  size_t pos = 0;
  int lineNumber = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line[first] == '[') {
      size_t close = line.find(']', first);
      if (close == std::string::npos) Fail(lineNumber, "unterminated section name");
      std::string name = line.substr(first + 1, close - first - 1);
      if (name == "plugin") {
        list.entries.emplace_back();
        section = kEntry;
      } else if (name.rfind("terminology", 0) == 0) {
        std::vector<PropertyToken> t = Tokenize(name.substr(11), lineNumber);
        if (t.size() != 1 || t[0].kind != PropertyToken::kNumber)
          Fail(lineNumber, "[terminology N] needs a resource number");
        int id = static_cast<int>(t[0].number);
        terminology = &list.terminologies[id];
        terminology->resourceID = id;
        section = kTerminology;
      } else {
        Fail(lineNumber, "unknown section [" + name + "]");
      }
    } else {
      size_t eq = line.find('=', first);
      if (eq == std::string::npos) Fail(lineNumber, "expected \"key = value\"");
      PropertyLine l;
      l.lineNumber = lineNumber;
      l.key = line.substr(first, eq - first);
      while (!l.key.empty() && std::isspace(static_cast<unsigned char>(l.key.back()))) l.key.pop_back();
      if (l.key.empty()) Fail(lineNumber, "a line without a key");
      l.tokens = Tokenize(line.substr(eq + 1), lineNumber);
      if (section == kEntry)
        ApplyEntryLine(list.entries.back(), l);
      else if (section == kTerminology)
        terminology->items.push_back(TerminologyItem{l.key, std::move(l.tokens)});
      else
        Fail(lineNumber, "\"" + l.key + "\" outside a section");
    }
    if (end == text.size()) break;
  }
  for (const PluginEntryInfo& e : list.entries) {
    if (e.kind == 0) throw HostFailure(kBadParameter, "an entry without a kind");
    if (e.name.empty()) throw HostFailure(kBadParameter, "an entry without a name");
  }
  return list;
}

}  // namespace tessela::hostapp
