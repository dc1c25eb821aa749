// save: writes the document to its file, or to the file In names in the format As
// names (PNG, TIFF, JPEG, or the layered Photoshop format). Cpy  saves a copy:
// the document stays with its own file.
#include <filesystem>

#include "command_support.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Save";

FileFormat FormatOfClass(TypeID cls) {
  switch (cls) {
    case code::PhotoshopFormat: return FileFormat::PSD;
    case code::PNGFormat: return FileFormat::PNG;
    case code::TIFFFormat: return FileFormat::TIFF;
    case code::JPEGFormat: return FileFormat::JPEG;
    default: return FileFormat::None;
  }
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::KeyNull), kName);
  SaveOptions options;
  TypeID asClass = 0;
  const Descriptor* as = ctx.args.GetObject(code::As, &asClass);
  if (ctx.args.Has(code::As) && !as) KeyFailure(kName, code::As, "must be an object naming the format", kWrongType);
  if (as) {
    options.format = FormatOfClass(asClass);
    if (options.format == FileFormat::None)
      KeyFailure(kName, code::As, "names the format " + IDText(asClass) + ", which the host cannot write", kParamErr);
    double quality;
    if (OptionalNumber(kName, *as, code::Quality, quality)) {
      if (quality < 0 || quality > 12) KeyFailure(kName, code::Quality, "must lie between 0 and 12", kParamErr);
      options.jpegQuality = static_cast<int>(quality);
    }
    options.tiffCompress = OptionalBool(kName, *as, code::C("LZWC"), false);
  }
  std::string path = doc.path();
  if (const Value* in = ctx.args.Find(code::In)) {
    if (in->type != typeAlias && in->type != typeChar)
      KeyFailure(kName, code::In, "must be a path, not " + TypeName(in->type), kWrongType);
    if (in->text.empty()) KeyFailure(kName, code::In, "holds an empty path", kParamErr);
    path = in->text;
  }
  if (path.empty())
    KeyFailure(kName, code::In, "is missing: \"" + doc.title() + "\" has never been saved", kNoSuchKey);
  if (options.format == FileFormat::None) {
    options.format = FormatFromExtension(path);
    if (options.format == FileFormat::None) options.format = doc.format();
  }
  const bool copy = OptionalBool(kName, ctx.args, code::Copy, false);
  ctx.host.CheckFileStep(kName, FileUse::Write, path);
  WriteImageFile(path, doc.state(), doc.exif(), options);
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
    {.event = code::Save,
     .name = kName,
     .keys = {{.key = code::As, .type = typeObject,
               .help = "the format: Pht3, PNGF, TIFF or JPEG (Qlty 0..12)"},
              {.key = code::In, .type = 0, .help = "the file to write (default: the document's own)"},
              {.key = code::Copy, .type = typeBoolean, .help = "save a copy; the document keeps its file"},
              {.key = code::KeyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
