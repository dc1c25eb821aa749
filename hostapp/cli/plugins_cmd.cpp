// tessela plugins [HOST OPTIONS] [--menu]
#include <cstdio>

#include "cli.h"
#include "common.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/codes.h"

namespace tessela::cli {
namespace {

using namespace hostapp;

std::string KindText(const LoadedPlugin& p) { return p.isFilter() ? "filter" : "automation"; }

// The event as the plug-in's property list gives it: the code, the scope string ID.
std::string EventText(const LoadedPlugin& p) {
  std::string text;
  if (p.info.terminologyEvent != 0 && p.info.terminologyEvent != code::keyNull)
    text = "'" + FourCCText(p.info.terminologyEvent) + "'";
  if (!p.info.scope.empty()) text += (text.empty() ? "" : " ") + ("\"" + p.info.scope + "\"");
  return text.empty() ? "-" : text;
}

int RunPlugins(HostOptions options, bool menu, bool check) {
  options.quiet = true;  // failures are part of the listing below
  std::unique_ptr<Host> host;
  try {
    host = MakeHost(options);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela plugins: %s\n", e.what());
    return 2;
  }
  PluginManager& pm = host->plugins();
  // The listing comes from the property lists; only --check runs the plug-ins' code.
  if (check) pm.LoadAllCode();
  std::printf("Plug-ins in %s\n", host->settings().pluginFolder.c_str());

  if (menu) {
    const std::vector<MenuCommand> commands = pm.Menu();
    if (commands.empty()) std::printf("  (no menu commands)\n");
    for (const MenuCommand& m : commands)
      std::printf("  %-12s %-36s %s\n", m.category.c_str(), m.name.c_str(), m.enabled ? "" : "(disabled)");
  } else {
    if (pm.plugins().empty()) std::printf("  (none loaded)\n");
    else std::printf("  %-10s  %-32s  %-16s  %s\n", "KIND", "NAME", "CATEGORY", "EVENT");
    for (const auto& p : pm.plugins()) {
      if (!p->unusable.empty()) continue;  // listed with its reason below
      std::printf("  %-10s  %-32s  %-16s  %s\n", KindText(*p).c_str(), p->info.name.c_str(),
                  p->info.category.c_str(), EventText(*p).c_str());
    }
  }
  if (!pm.failures().empty()) {
    std::printf("\nNot loaded:\n");
    for (const PluginFailure& f : pm.failures())
      std::printf("  %s (%s): %s\n", f.name.empty() ? f.path.c_str() : f.name.c_str(), f.path.c_str(),
                  f.reason.c_str());
  }
  if (!check && !pm.plugins().empty())
    std::printf("\n(read from the plug-ins' property lists; --check also loads each one to find any that cannot run)\n");
  return 0;
}

struct PluginsOptions {
  HostOptions host;
  bool menu = false;
  bool check = false;
};

CommandRunner DeclarePlugins(CLI::App& command) {
  auto o = std::make_shared<PluginsOptions>();
  command.add_flag("--menu", o->menu, "the menu commands instead, with their enabled state");
  command.add_flag("--check", o->check,
                   "load every plug-in's code and let it accept the host, listing those that cannot run and why");
  AddHostOptions(command, o->host);
  return [o] { return RunPlugins(o->host, o->menu, o->check); };
}

const bool registered = RegisterCliCommand(
    {"plugins", "list the plug-ins the host loads, and why any failed to load",
     "Lists the plug-ins of the plug-in folder with kind, name, category and event, read from their property "
     "lists without running their code (commands load a plug-in when they first play it); with --check, also "
     "loads each one and lists those that cannot run (a missing library, a refusal of this host) and why; "
     "with --menu, the menu commands instead.",
     "  tessela plugins\n"
     "      the plug-ins of the default folder\n"
     "  tessela plugins --check\n"
     "      the same, after loading each to find those that cannot run\n"
     "  tessela plugins --plugins build/out --menu\n"
     "      the menu commands of another folder's plug-ins\n",
     &DeclarePlugins});

}  // namespace
}  // namespace tessela::cli
