#include "ui/settings.h"

#include <cstdlib>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "ui/dialog_base.h"

namespace varnex {

namespace {

// Module and set names become a group and a key of the store, where "/" separates
// groups and "." and ".." name the current and the parent one: a name holding them
// would write outside its module's group ("../../Module" over the stored selection).
// Such characters, line ends and "%" itself are stored as %XX.
wxString StoreName(const std::string& name) {
  std::string encoded;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '%' || c == '/' || c == '\\' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      static const char kHex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    } else {
      encoded += static_cast<char>(c);
    }
  }
  return ToWx(encoded);
}

wxString ModuleGroup(const std::string& module) {
  return "/Modules/" + StoreName(module) + "/";
}

void ReadText(wxFileConfig& store, const char* key, std::string& field) {
  wxString value;
  if (store.Read(key, &value)) field = FromWx(value);
}

bool ReadFlag(wxFileConfig& store, const char* key) {
  bool value = false;
  if (!store.Read(key, &value)) return false;
  return value;
}

}  // namespace

std::string SettingsFilePath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/Corvane/Varnex.conf";
}

std::unique_ptr<wxFileConfig> OpenSettingsStore() {
  const wxFileName file(wxString::FromUTF8(SettingsFilePath().c_str()));
  // A store that cannot be written loses its values, it never stops a run.
  if (!file.DirExists()) {
    wxLogNull quiet;
    wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
  }
  wxLogNull quiet;  // an unreadable file reads as an empty store
  return std::make_unique<wxFileConfig>("Varnex", "Corvane", file.GetFullPath(), wxString(),
                                        wxCONFIG_USE_LOCAL_FILE);
}

void LoadSettings(RunContext& context) {
  std::unique_ptr<wxFileConfig> store = OpenSettingsStore();
  ReadText(*store, "Module", context.module);
  ReadText(*store, "Set", context.set);
  ReadText(*store, "Action", context.effect);
  context.showBatch = ReadFlag(*store, "ShowBatch");
  context.mergeResults = ReadFlag(*store, "MergeResults");
  context.createMask = ReadFlag(*store, "CreateMask");
  context.hideEffect = ReadFlag(*store, "HideEffect");
  context.identity.clear();
}

void SaveSettings(RunContext& context) {
  // OK in single mode moved the mask request from the option into the item and
  // cleared the option; put back what the user had checked.
  if (!context.showBatch && !context.mergeResults && !context.batch.empty() &&
      context.batch.front().maskMode != kMaskNone)
    context.createMask = true;

  std::unique_ptr<wxFileConfig> store = OpenSettingsStore();
  wxLogNull quiet;  // a value that cannot be written is lost, not reported
  store->Write("Module", ToWx(context.module));
  store->Write("Set", ToWx(context.set));
  store->Write("Action", ToWx(context.effect));
  store->Write("ShowBatch", context.showBatch);
  store->Write("MergeResults", context.mergeResults);
  store->Write("CreateMask", context.createMask);
  store->Write("HideEffect", context.hideEffect);
  store->SetPath(ModuleGroup(context.module));
  store->Write("Last Set", ToWx(context.set));
  store->Write(StoreName(context.set), ToWx(context.effect));
  store->SetPath("/");
  store->Flush();
}

std::string ReadLastSet(wxFileConfig& store, const std::string& module, const std::string& fallback) {
  const wxString oldPath = store.GetPath();
  store.SetPath(ModuleGroup(module));
  wxString value;
  std::string result = store.Read("Last Set", &value) ? FromWx(value) : fallback;
  store.SetPath(oldPath);
  return result;
}

std::string ReadSetEffect(wxFileConfig& store, const std::string& module, const std::string& set,
                          const std::string& fallback) {
  const wxString oldPath = store.GetPath();
  store.SetPath(ModuleGroup(module));
  wxString value;
  std::string result = store.Read(StoreName(set), &value) ? FromWx(value) : fallback;
  store.SetPath(oldPath);
  return result;
}

}  // namespace varnex
