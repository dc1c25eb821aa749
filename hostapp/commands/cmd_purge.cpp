// Prge: empties the clipboard, the history of every document, or both.
#include "command_support.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Purge";

void Run(CommandContext& ctx) {
  const TypeID what = OptionalEnum(kName, ctx.args, code::keyNull, code::typePurgeItem);
  if (what == 0) KeyFailure(kName, code::keyNull, "is missing: say what to purge (PrgI)", kNoSuchKey);
  DocumentSet& set = ctx.host.documents();
  const bool clipboard = what == code::enumClipboard || what == code::enumAll;
  const bool history = what == code::enumHistory || what == code::enumAll;
  if (!clipboard && !history)
    KeyFailure(kName, code::keyNull, "must be Clpb, HsSt or Al  , not " + IDText(what), kParamErr);
  if (clipboard) set.clipboard() = Clipboard{};
  if (history)
    for (const auto& d : set.All()) d->ClearHistory();
}

const bool registered = RegisterCommand(
    {.event = code::eventPurge,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeEnumerated, .required = true,
               .help = "PrgI: Clpb, HsSt or Al  "}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
