// Prge: empties the clipboard, the history of every document, or both.
#include "command_support.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Purge";

void Run(CommandContext& ctx) {
  const TypeID what = OptionalEnum(kName, ctx.args, code::KeyNull, code::PurgeItem);
  if (what == 0) KeyFailure(kName, code::KeyNull, "is missing: say what to purge (PrgI)", kNoSuchKey);
  DocumentSet& set = ctx.host.documents();
  const bool clipboard = what == code::Clipboard || what == code::All;
  const bool history = what == code::History || what == code::All;
  if (!clipboard && !history)
    KeyFailure(kName, code::KeyNull, "must be Clpb, HsSt or Al  , not " + IDText(what), kParamErr);
  if (clipboard) set.clipboard() = Clipboard{};
  if (history)
    for (const auto& d : set.All()) d->ClearHistory();
}

const bool registered = RegisterCommand(
    {.event = code::Purge,
     .name = kName,
     .keys = {{.key = code::KeyNull, .type = typeEnumerated, .required = true,
               .help = "PrgI: Clpb, HsSt or Al  "}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
