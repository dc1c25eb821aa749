// Host settings from a configuration file ("key = value" lines) and from the
// command line ("key=value").
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <sstream>

#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp {
namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A value may be written in double quotes (to keep blanks at its ends).
std::string Unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

bool ParseBool(const std::string& key, const std::string& v) {
  std::string l = v;
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
  if (l == "true" || l == "yes" || l == "on" || l == "1") return true;
  if (l == "false" || l == "no" || l == "off" || l == "0") return false;
  throw HostFailure(kParamErr, "setting " + key + ": \"" + v + "\" is not true or false");
}

int ParseInt(const std::string& key, const std::string& v, int min, int max) {
  try {
    size_t used = 0;
    long n = std::stol(v, &used, 10);
    if (used == v.size() && n >= min && n <= max) return static_cast<int>(n);
  } catch (const std::logic_error&) {
  }
  throw HostFailure(kParamErr, "setting " + key + ": \"" + v + "\" is not a whole number from " +
                                   std::to_string(min) + " to " + std::to_string(max));
}

// A count with an optional binary suffix (K, M, G, T: powers of 1024), at least 1.
uint64_t ParseCount(const std::string& key, const std::string& v, bool suffixes) {
  static constexpr struct {
    char letter;
    int shift;
  } kSuffixes[] = {{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}};
  const std::string expected = suffixes ? "a whole number of bytes (optionally with K, M, G or T)"
                                        : "a whole number";
  size_t digits = 0;
  while (digits < v.size() && std::isdigit(static_cast<unsigned char>(v[digits]))) ++digits;
  int shift = 0;
  if (suffixes && digits + 1 == v.size()) {
    for (const auto& s : kSuffixes)
      if (std::toupper(static_cast<unsigned char>(v.back())) == s.letter) shift = s.shift;
  }
  const bool whole = digits > 0 && (digits == v.size() || shift > 0);
  if (whole && digits <= 19) {
    const uint64_t n = std::stoull(v.substr(0, digits));
    constexpr uint64_t kMost = uint64_t(1) << 56;  // far beyond any machine, far from overflow
    if (n >= 1 && n <= (kMost >> shift)) return n << shift;
  }
  throw HostFailure(kParamErr, "setting " + key + ": \"" + v + "\" is not " + expected + " from 1 up");
}

struct RulerUnit {
  const char* name;
  const char* stringID;
};
constexpr RulerUnit kRulerUnits[] = {
    {"pixels", "rulerPixels"}, {"inches", "rulerInches"}, {"percent", "rulerPercent"},
    {"cm", "rulerCm"},         {"mm", "rulerMm"},         {"points", "rulerPoints"},
    {"picas", "rulerPicas"}};

TypeID ParseRulerUnits(const std::string& key, const std::string& v) {
  for (const RulerUnit& u : kRulerUnits)
    if (v == u.name || v == u.stringID) return *vocabulary::CodeOf(u.stringID);
  throw HostFailure(kParamErr, "setting " + key + ": \"" + v +
                                   "\" is not a ruler unit (pixels, inches, percent, cm, mm, points, picas)");
}

std::string RulerUnitsText(TypeID code) {
  for (const RulerUnit& u : kRulerUnits)
    if (vocabulary::CodeOf(u.stringID) == code) return u.name;
  return FourCCText(code);
}

struct Setting {
  const char* key;
  const char* help;
  std::function<void(HostSettings&, const std::string&)> set;
  std::function<std::string(const HostSettings&)> get;
};

std::string BoolText(bool b) { return b ? "true" : "false"; }

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"hostName", "the application's name",
       [](HostSettings& s, const std::string& v) { s.hostName = v; },
       [](const HostSettings& s) { return s.hostName; }},
      {"version", "major[.minor[.fix]] in one",
       [](HostSettings& s, const std::string& v) {
         int parts[3] = {s.versionMajor, 0, 0};
         size_t start = 0;
         for (int i = 0; i < 3; ++i) {
           size_t dot = v.find('.', start);
           std::string piece = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
           parts[i] = ParseInt("version", piece, 0, 9999);
           if (dot == std::string::npos) break;
           if (i == 2) throw HostFailure(kParamErr, "setting version: \"" + v + "\" has too many parts");
           start = dot + 1;
         }
         s.versionMajor = parts[0];
         s.versionMinor = parts[1];
         s.versionFix = parts[2];
       },
       [](const HostSettings& s) {
         return std::to_string(s.versionMajor) + "." + std::to_string(s.versionMinor) + "." +
                std::to_string(s.versionFix);
       }},
      {"versionMajor", "the major version (7, 10, 13, ...)",
       [](HostSettings& s, const std::string& v) { s.versionMajor = ParseInt("versionMajor", v, 0, 9999); },
       [](const HostSettings& s) { return std::to_string(s.versionMajor); }},
      {"versionMinor", "the minor version",
       [](HostSettings& s, const std::string& v) { s.versionMinor = ParseInt("versionMinor", v, 0, 9999); },
       [](const HostSettings& s) { return std::to_string(s.versionMinor); }},
      {"versionFix", "the fix version",
       [](HostSettings& s, const std::string& v) { s.versionFix = ParseInt("versionFix", v, 0, 9999); },
       [](const HostSettings& s) { return std::to_string(s.versionFix); }},
      {"buildNumber", "the build number text (empty: the version)",
       [](HostSettings& s, const std::string& v) { s.buildNumber = v; },
       [](const HostSettings& s) { return s.buildNumber; }},
      {"rulerUnits", "pixels, inches, percent, cm, mm, points or picas",
       [](HostSettings& s, const std::string& v) { s.rulerUnits = ParseRulerUnits("rulerUnits", v); },
       [](const HostSettings& s) { return RulerUnitsText(s.rulerUnits); }},
      {"colorSettingsName", "the colour-settings preset",
       [](HostSettings& s, const std::string& v) { s.colorSettingsName = v; },
       [](const HostSettings& s) { return s.colorSettingsName; }},
      {"askWhenOpeningMissingProfile", "ask when a file without a profile is opened",
       [](HostSettings& s, const std::string& v) { s.askWhenOpeningMissingProfile = ParseBool("askWhenOpeningMissingProfile", v); },
       [](const HostSettings& s) { return BoolText(s.askWhenOpeningMissingProfile); }},
      {"askWhenOpeningMismatch", "ask when a file's profile differs from the working space",
       [](HostSettings& s, const std::string& v) { s.askWhenOpeningMismatch = ParseBool("askWhenOpeningMismatch", v); },
       [](const HostSettings& s) { return BoolText(s.askWhenOpeningMismatch); }},
      {"askWhenPastingMismatch", "ask when pasted pixels have another profile",
       [](HostSettings& s, const std::string& v) { s.askWhenPastingMismatch = ParseBool("askWhenPastingMismatch", v); },
       [](const HostSettings& s) { return BoolText(s.askWhenPastingMismatch); }},
      {"openNewDocsAsTabs", "open new documents as tabs",
       [](HostSettings& s, const std::string& v) { s.openNewDocsAsTabs = ParseBool("openNewDocsAsTabs", v); },
       [](const HostSettings& s) { return BoolText(s.openNewDocsAsTabs); }},
      {"showToolTips", "show tool tips",
       [](HostSettings& s, const std::string& v) { s.showToolTips = ParseBool("showToolTips", v); },
       [](const HostSettings& s) { return BoolText(s.showToolTips); }},
      {"pluginFolder", "the plug-in folder (empty: the folder of the host library)",
       [](HostSettings& s, const std::string& v) { s.pluginFolder = v; },
       [](const HostSettings& s) { return s.pluginFolder; }},
      {"workingRGBProfile", "the working RGB colour space",
       [](HostSettings& s, const std::string& v) { s.workingRGBProfile = v; },
       [](const HostSettings& s) { return s.workingRGBProfile; }},
      {"registryFile", "where persistent registry entries are kept (empty: nowhere)",
       [](HostSettings& s, const std::string& v) { s.registryFile = v; },
       [](const HostSettings& s) { return s.registryFile; }},
      {"maxDocumentPixels", "the largest document opened or made, in pixels (width x height)",
       [](HostSettings& s, const std::string& v) { s.maxDocumentPixels = ParseCount("maxDocumentPixels", v, false); },
       [](const HostSettings& s) { return std::to_string(s.maxDocumentPixels); }},
      {"maxDocumentBytes", "the most memory a document's pixels may take (K, M, G, T: binary units)",
       [](HostSettings& s, const std::string& v) { s.maxDocumentBytes = ParseCount("maxDocumentBytes", v, true); },
       [](const HostSettings& s) { return std::to_string(s.maxDocumentBytes); }},
  };
  return settings;
}

void Apply(HostSettings& settings, const std::string& key, const std::string& value) {
  for (const Setting& s : Settings()) {
    if (key == s.key) {
      s.set(settings, value);
      return;
    }
  }
  throw HostFailure(kParamErr, "unknown setting \"" + key + "\"");
}

}  // namespace

void ApplySetting(HostSettings& settings, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos)
    throw HostFailure(kParamErr, "setting \"" + assignment + "\" is not key=value");
  Apply(settings, Trim(assignment.substr(0, eq)), Unquote(Trim(assignment.substr(eq + 1))));
}

void LoadSettingsFile(const std::string& path, HostSettings& settings) {
  std::istringstream in(ReadRegularText(path, kMaxScriptFileBytes, "Read the settings file"));
  std::string line;
  int number = 0;
  HostSettings updated = settings;  // all or nothing
  while (std::getline(in, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    try {
      ApplySetting(updated, t);
    } catch (const HostFailure& e) {
      throw HostFailure(e.code(), path + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  settings = updated;
}

std::vector<std::pair<std::string, std::string>> ListSettings(const HostSettings& settings) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Setting& s : Settings()) {
    if (std::string(s.key) == "version") continue;  // the three parts are listed
    out.emplace_back(s.key, s.get(settings));
  }
  return out;
}

}  // namespace tessela::hostapp
