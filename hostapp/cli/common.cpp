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

bool TakeHostOptions(std::vector<std::string>& args, HostOptions& options, std::string& error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = nullptr;
    std::string value;
    bool isSet = false;
    std::string name = a;
    size_t eq = a.find('=');
    const bool joined = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (joined) name = a.substr(0, eq);
    if (name == "--config") target = &options.configFile;
    else if (name == "--host-version") target = &options.hostVersion;
    else if (name == "--host-name") target = &options.hostName;
    else if (name == "--plugins") target = &options.pluginFolder;
    else if (name == "--setting") isSet = true;
    else if (name == "--set") {
      error = "--set is now --setting KEY=VALUE (and 'run' names the effect's set with --effect-set)";
      return false;
    }
    else if (a == "--quiet") {
      options.quiet = true;
      continue;
    } else {
      rest.push_back(a);
      continue;
    }
    if (joined) {
      value = a.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (isSet) {
      if (value.find('=') == std::string::npos) {
        error = "--setting needs KEY=VALUE, not \"" + value + "\"";
        return false;
      }
      options.settings.push_back(value);
    } else {
      *target = value;
    }
  }
  args = std::move(rest);
  return true;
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
  host->plugins().LoadFolder(host->settings().pluginFolder);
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

const char* HostOptionsHelp() {
  return "host options (every command that runs the host):\n"
         "  --config FILE        read settings from FILE (default: $XDG_CONFIG_HOME/tessela/host.conf\n"
         "                       when it exists); one \"key = value\" per line, # comments\n"
         "  --setting KEY=VALUE  one setting, after the file (repeatable); see 'tessela settings'\n"
         "  --host-version N     the host's version: N, N.M or N.M.F (e.g. 7, 10, 12, 13)\n"
         "  --host-name NAME     the host's name (e.g. \"Tessela Photo Elements\")\n"
         "  --plugins DIR        the plug-in folder (default: $TESSELA_PLUGIN_DIR, else the\n"
         "                       folder of the host library)\n"
         "  --quiet              do not report plug-ins that failed to load\n";
}

}  // namespace tessela::cli
