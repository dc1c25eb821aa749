// Opn : opens an image file as the new active document.
#include "command_support.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Open";

void Run(CommandContext& ctx) {
  const Value* file = ctx.args.Find(code::keyNull);
  if (!file) KeyFailure(kName, code::keyNull, "is missing", kNoSuchKey);
  if (file->type != typeAlias && file->type != typeChar)
    KeyFailure(kName, code::keyNull, "must be a path, not " + TypeName(file->type), kWrongType);
  ctx.host.CheckFileStep(kName, FileUse::Read, file->text);
  Document& doc = OpenDocumentFile(ctx.host.documents(), file->text);
  ctx.result.Put(code::keyDocumentID, Value::Integer(static_cast<int32_t>(doc.id())));
}

const bool registered = RegisterCommand(
    {.event = code::eventOpen,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = 0, .required = true, .help = "the file to open"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
