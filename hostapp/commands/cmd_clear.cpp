// Cler: clears a document's history, keeping the current state.
#include "command_support.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Clear";

void Run(CommandContext& ctx) {
  const Reference& ref = RequiredReference(kName, ctx.args, code::keyNull);
  const RefElement& e = ref.Front();
  if (e.form != formProperty || e.property != code::keyHistoryStates)
    KeyFailure(kName, code::keyNull, "must name the history ([property HsSt][document]), not " + Describe(e), kParamErr);
  ResolveDocument(ctx.host, ref, kName).ClearHistory();
}

const bool registered = RegisterCommand(
    {.event = code::eventClear,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference, .required = true,
               .help = "[property HsSt][document]"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
