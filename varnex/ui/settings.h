// The per-user settings of Varnex: the last selection and the dialog options,
// kept in $XDG_CONFIG_HOME/Corvane/Varnex.conf (or ~/.config/Corvane/Varnex.conf).
#pragma once

#include <memory>
#include <string>

#include "engine/run_context.h"

class wxFileConfig;

namespace varnex {

// The file the settings live in; its folder is made when missing.
std::string SettingsFilePath();

// Opens a handle on the settings store (vendor "Corvane", application "Varnex").
// Writes reach the file when the handle is destroyed.
std::unique_ptr<wxFileConfig> OpenSettingsStore();

// Reads the stored selection and options into the context. A missing text leaves
// its field as it is; a missing option reads as off. Clears the identity block.
void LoadSettings(RunContext& context);

// Writes the selection, the options and the module's last set and effect back
// after a run whose effects were applied.
void SaveSettings(RunContext& context);

// The set last used with a module, or fallback when the module has none stored.
std::string ReadLastSet(wxFileConfig& store, const std::string& module, const std::string& fallback);

// The effect last used with a set of a module, or fallback when none is stored.
// Both reads leave the store at the path it was at.
std::string ReadSetEffect(wxFileConfig& store, const std::string& module, const std::string& set,
                          const std::string& fallback);

}  // namespace varnex
