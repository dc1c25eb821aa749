// Cls : closes a document, saving it first when asked. A document with unsaved
// changes is not closed unless the descriptor says what to do with them.
#include "command_support.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Close";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  const TypeID saving = OptionalEnum(kName, ctx.args, code::keySaving, code::typeYesNo);
  if (saving == code::enumYes) {
    if (doc.path().empty())
      KeyFailure(kName, code::keySaving, "asks to save \"" + doc.title() + "\", which has never been saved; save it first");
    SaveOptions options;
    options.format = doc.format();
    ctx.host.CheckFileStep(kName, FileUse::Write, doc.path());
    WriteImageFile(doc.path(), doc.state(), doc.metadata(), options);
  } else if (saving != code::enumNo && doc.dirty()) {
    Failure(kName, "\"" + doc.title() + "\" has unsaved changes; say with " + IDText(code::keySaving) +
                       " whether to save them");
  }
  ctx.host.documents().Close(doc.id());
}

const bool registered = RegisterCommand(
    {.event = code::eventClose,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the document (default: the active one)"},
              {.key = code::keySaving, .type = typeEnumerated,
               .help = "YsN : Ys   save first, N    discard the changes"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
