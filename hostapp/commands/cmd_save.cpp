// save: writes the document to its file, or to the file In names in the format As
// names (PNG, TIFF, JPEG, or the layered Photoshop format). Cpy  saves a copy:
// the document stays with its own file.
#include <filesystem>

#include "command_support.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Save";

FileFormat FormatOfClass(TypeID cls) {
  switch (cls) {
    case code::classPhotoshop35Format: return FileFormat::PSD;
    case code::classPNGFormat: return FileFormat::PNG;
    case code::classTIFFFormat: return FileFormat::TIFF;
    case code::classJPEGFormat: return FileFormat::JPEG;
    default: return FileFormat::None;
  }
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  SaveOptions options;
  TypeID asClass = 0;
  const Descriptor* as = ctx.args.GetObject(code::keyAs, &asClass);
  if (ctx.args.Has(code::keyAs) && !as) KeyFailure(kName, code::keyAs, "must be an object naming the format", kWrongType);
  if (as) {
    options.format = FormatOfClass(asClass);
    if (options.format == FileFormat::None)
      KeyFailure(kName, code::keyAs, "names the format " + IDText(asClass) + ", which the host cannot write", kParamErr);
    double quality;
    if (OptionalNumber(kName, *as, code::keyQuality, quality)) {
      if (quality < 0 || quality > 12) KeyFailure(kName, code::keyQuality, "must lie between 0 and 12", kParamErr);
      options.jpegQuality = static_cast<int>(quality);
    }
    options.tiffCompress = OptionalBool(kName, *as, code::keyLZWCompression, false);
  }
  std::string path = doc.path();
  if (const Value* in = ctx.args.Find(code::keyIn)) {
    if (in->type != typeAlias && in->type != typeChar)
      KeyFailure(kName, code::keyIn, "must be a path, not " + TypeName(in->type), kWrongType);
    if (in->text.empty()) KeyFailure(kName, code::keyIn, "holds an empty path", kParamErr);
    path = in->text;
  }
  if (path.empty())
    KeyFailure(kName, code::keyIn, "is missing: \"" + doc.title() + "\" has never been saved", kNoSuchKey);
  if (options.format == FileFormat::None) {
    options.format = FormatFromExtension(path);
    if (options.format == FileFormat::None) options.format = doc.format();
  }
  const bool copy = OptionalBool(kName, ctx.args, code::keyCopy, false);
  ctx.host.CheckFileStep(kName, FileUse::Write, path);
  WriteImageFile(path, doc.state(), doc.metadata(), options);
  if (!copy) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    doc.setPath(ec ? path : absolute.lexically_normal().string());
    doc.setTitle(std::filesystem::path(path).filename().string());
    doc.setFormat(options.format);
    doc.setDirty(false);
  }
}

const bool registered = RegisterCommand(
    {.event = code::eventSave,
     .name = kName,
     .keys = {{.key = code::keyAs, .type = typeObject,
               .help = "the format: Pht3, PNGF, TIFF or JPEG (Qlty 0..12)"},
              {.key = code::keyIn, .type = 0, .help = "the file to write (default: the document's own)"},
              {.key = code::keyCopy, .type = typeBoolean, .help = "save a copy; the document keeps its file"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
