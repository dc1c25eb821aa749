#include "common.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::cli {

namespace fs = std::filesystem;
using hostapp::HostFailure;
using hostapp::HostSettings;

void AddHostOptions(CLI::App& command, HostOptions& options, const char* setHint) {
  const char* const group = "Host options";
  command.add_option("--config", options.configFile,
                     "read settings from FILE (default: $XDG_CONFIG_HOME/tessela/host.conf when it exists); "
                     "one \"key = value\" per line, # comments")
      ->type_name("FILE")
      ->group(group);
  Repeatable(command.add_option("--setting", options.settings,
                                "one setting, after the file (repeatable); 'tessela settings' lists them"))
      ->type_name("KEY=VALUE")
      ->check(CLI::Validator(
          [](const std::string& value) {
            return value.find('=') == std::string::npos ? "needs KEY=VALUE, not \"" + value + "\""
                                                        : std::string();
          },
          "", "KEY=VALUE"))
      ->group(group);
  command.add_option("--host-version", options.hostVersion, "the host's version: N, N.M or N.M.F (e.g. 7, 10, 13)")
      ->type_name("N")
      ->group(group);
  command.add_option("--host-name", options.hostName, "the host's name (e.g. \"Tessela Photo Elements\")")
      ->type_name("NAME")
      ->group(group);
  command.add_option("--plugins", options.pluginFolder,
                     "the plug-in folder (default: $TESSELA_PLUGIN_DIR, else the folder of the host library)")
      ->type_name("DIR")
      ->group(group);
  command.add_flag("--quiet", options.quiet, "do not report plug-ins that failed to load")->group(group);
  RetireOption(command, "--set", setHint);
}

std::string UserSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "tessela" / "host.conf").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".config" / "tessela" / "host.conf").string();
  return "";
}

std::string DefaultPluginFolder() {
  const char* env = std::getenv("TESSELA_PLUGIN_DIR");
  if (env && *env) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&hostapp::ParsePropertyList), &info) && info.dli_fname)
    return fs::path(info.dli_fname).parent_path().string();
  return ".";
}

HostSettings MakeSettings(const HostOptions& options) {
  HostSettings settings;
  if (!options.configFile.empty()) {
    hostapp::LoadSettingsFile(options.configFile, settings);
  } else {
    const std::string user = UserSettingsFile();
    std::error_code ec;
    if (!user.empty() && fs::is_regular_file(user, ec)) hostapp::LoadSettingsFile(user, settings);
  }
  for (const std::string& s : options.settings) hostapp::ApplySetting(settings, s);
  try {
    if (!options.hostVersion.empty()) hostapp::ApplySetting(settings, "version=" + options.hostVersion);
  } catch (const HostFailure& e) {
    throw HostFailure(e.code(), "--host-version: \"" + options.hostVersion + "\" is not a version (N, N.M or N.M.F)");
  }
  if (!options.hostName.empty()) settings.hostName = options.hostName;
  if (!options.pluginFolder.empty()) settings.pluginFolder = options.pluginFolder;
  if (settings.pluginFolder.empty()) settings.pluginFolder = DefaultPluginFolder();
  return settings;
}

std::unique_ptr<hostapp::Host> MakeHost(const HostOptions& options) {
  auto host = std::make_unique<hostapp::Host>(MakeSettings(options));
  if (options.quiet) host->log = [](const std::string&) {};
  host->plugins().LoadFolder(host->settings().pluginFolder, hostapp::PluginManager::Loading::Deferred);
  return host;
}

void RefuseReplacingInput(const std::string& input, const std::string& output, bool overwrite, const char* what) {
  if (overwrite || !hostapp::SameFile(input, output)) return;
  std::string message = std::string("the ") + what + " would replace the input \"" + input + "\"";
  // --overwrite lets the output image replace the input, nothing else.
  if (what == std::string("output")) message += "; add --overwrite to allow it";
  throw HostFailure(kParamErr, message);
}

void LimitFileSteps(hostapp::Host& host, const std::string& input, const std::string& output, bool overwrite,
                    bool allowOtherFiles) {
  hostapp::FileStepPolicy policy;
  policy.restricted = true;
  (overwrite ? policy.writable : policy.readable).push_back(input);
  policy.writable.push_back(output);
  policy.otherFiles = allowOtherFiles;
  policy.hint = std::string("add ") + kAllowFileStepsOption + " to allow it";
  policy.overwriteHint = "add --overwrite to allow it";
  host.SetFileStepPolicy(std::move(policy));
}

}  // namespace tessela::cli
