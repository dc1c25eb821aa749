// CnvM: converts the document to grayscale or RGB (T   = class Grys or RGBM)
// and/or to another depth (Dpth = 8 or 16).
#include "files/codecs.h"
#include "files/color.h"
#include "command_support.h"
#include "document/edit_ops.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Convert Mode";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::KeyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const TypeID to = OptionalClass(kName, ctx.args, code::To);
  double depthValue = 0;
  const bool newDepth = OptionalNumber(kName, ctx.args, code::Depth, depthValue);
  if (!to && !newDepth) Failure(kName, "give the mode (" + IDText(code::To) + ") or the depth (" + IDText(code::Depth) + ")", kNoSuchKey);
  ColorMode mode = s.mode;
  if (to == code::GrayscaleMode) mode = ColorMode::Grayscale;
  else if (to == code::RGBMode) mode = ColorMode::RGB;
  else if (to) KeyFailure(kName, code::To, "names the mode " + IDText(to) + "; Grys or RGBM are possible", kParamErr);
  const int depth = newDepth ? static_cast<int>(depthValue) : s.depth;
  if (newDepth && depth != 8 && depth != 16) KeyFailure(kName, code::Depth, "must be 8 or 16", kParamErr);
  if (mode == s.mode && depth == s.depth) return;  // nothing to convert

  DocState next = s;
  std::string history;
  if (mode != s.mode) {
    ConvertStateMode(next, mode);
    if (mode == ColorMode::Grayscale) {
      next.profile.bytes = std::make_shared<const Bytes>(GrayProfileBytes());
      next.profile.name = "Gray Gamma sRGB";
    } else {
      Bytes rgb = NamedRGBProfile(ctx.host.settings().workingRGBProfile);
      if (rgb.empty()) rgb = NamedRGBProfile("sRGB IEC61966-2.1");
      next.profile.name = IccDescription(rgb);
      next.profile.bytes = std::make_shared<const Bytes>(std::move(rgb));
    }
    history = mode == ColorMode::Grayscale ? "Grayscale" : "RGB Color";
  }
  if (depth != s.depth) {
    ConvertStateDepth(next, depth);
    history = history.empty() ? std::to_string(depth) + " Bits/Channel" : history;
  }
  doc.Commit(std::move(next), history);
}

const bool registered = RegisterCommand(
    {.event = code::ConvertMode,
     .name = kName,
     .keys = {{.key = code::To, .type = 0, .help = "class Grys or RGBM"},
              {.key = code::Depth, .type = typeInteger, .min = 8, .max = 16, .help = "bits per channel, 8 or 16"},
              {.key = code::KeyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
