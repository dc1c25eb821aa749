// CnvM: converts the document to grayscale or RGB (T   = class Grys or RGBM)
// and/or to another depth (Dpth = 8 or 16).
#include "files/codecs.h"
#include "files/color.h"
#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Convert Mode";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const TypeID to = OptionalClass(kName, ctx.args, code::keyTo);
  double depthValue = 0;
  const bool newDepth = OptionalNumber(kName, ctx.args, code::keyDepth, depthValue);
  if (!to && !newDepth) Failure(kName, "give the mode (" + IDText(code::keyTo) + ") or the depth (" + IDText(code::keyDepth) + ")", kNoSuchKey);
  ColorMode mode = s.mode;
  if (to == code::classGrayscaleMode) mode = ColorMode::Grayscale;
  else if (to == code::classRGBColorMode) mode = ColorMode::RGB;
  else if (to) KeyFailure(kName, code::keyTo, "names the mode " + IDText(to) + "; Grys or RGBM are possible", kParamErr);
  const int depth = newDepth ? static_cast<int>(depthValue) : s.depth;
  if (newDepth && depth != 8 && depth != 16) KeyFailure(kName, code::keyDepth, "must be 8 or 16", kParamErr);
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
    {.event = code::eventConvertMode,
     .name = kName,
     .keys = {{.key = code::keyTo, .type = 0, .help = "class Grys or RGBM"},
              {.key = code::keyDepth, .type = typeInteger, .min = 8, .max = 16, .help = "bits per channel, 8 or 16"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
