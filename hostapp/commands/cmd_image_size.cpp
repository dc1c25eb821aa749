// ImgS: changes the image size. With an interpolation (Intr) the pixels are
// resampled: width and height in pixels, points or percent, with CnsP the other
// side in proportion, a new resolution alone keeping the printed size. Without
// one the pixels stay as they are and only the resolution (or the printed size
// it gives) changes.
#include <cmath>
#include <cstdio>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Image Size";
// What a resolution may be, in pixels per inch: the range files can hold usefully.
constexpr double kMinResolution = 0.01, kMaxResolution = 30000;

Interpolation ReadInterpolation(const Descriptor& args) {
  const TypeID how = OptionalEnum(kName, args, code::keyInterpolation, code::typeInterpolation);
  if (how == code::enumBicubic || how == Sid("bicubicSharper") || how == Sid("bicubicSmoother") ||
      how == Sid("bicubicAutomatic"))
    return Interpolation::Bicubic;
  if (how == code::enumBilinearShort) return Interpolation::Bilinear;
  if (how == code::enumNearestNeighbor) return Interpolation::Nearest;
  KeyFailure(kName, code::keyInterpolation, "names an unknown interpolation " + IDText(how), kParamErr);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const Value* width = ctx.args.Find(code::keyWidth);
  const Value* height = ctx.args.Find(code::keyHeight);
  double resolution = s.resolution;
  const bool newResolution = OptionalNumber(kName, ctx.args, code::keyResolution, resolution);
  if (newResolution && !(resolution >= kMinResolution && resolution <= kMaxResolution))
    KeyFailure(kName, code::keyResolution,
               "must lie between " + Number(kMinResolution) + " and " + Number(kMaxResolution) + " pixels per inch",
               kParamErr);
  const bool constrain = OptionalBool(kName, ctx.args, code::keyConstrainProportions, false);
  const bool resample = ctx.args.Has(code::keyInterpolation);
  if (!width && !height && !newResolution)
    Failure(kName, "give a width, a height or a resolution", kNoSuchKey);

  DocState next = s;
  if (!resample) {
    // The pixels stay; what changes is how large they print.
    if (newResolution) {
      next.resolution = resolution;
    } else {
      const Value* side = width ? width : height;
      const TypeID key = width ? code::keyWidth : code::keyHeight;
      if (side->type != typeUnitFloat || side->unit != code::unitDistance)
        KeyFailure(kName, key, "must be in points (#Rlt) when the image is not resampled", kParamErr);
      const double points = side->number;
      if (!(points > 0)) KeyFailure(kName, key, "must be larger than 0", kParamErr);
      next.resolution = (width ? s.width : s.height) * 72.0 / points;
      if (!(next.resolution >= kMinResolution && next.resolution <= kMaxResolution))
        KeyFailure(kName, key,
                   "gives a resolution of " + Number(next.resolution) + " pixels per inch, outside " +
                       Number(kMinResolution) + " to " + Number(kMaxResolution),
                   kParamErr);
    }
    doc.Commit(std::move(next), kName);
    return;
  }

  const Interpolation interpolation = ReadInterpolation(ctx.args);
  double w = 0, h = 0;
  if (width) w = Pixels(kName, code::keyWidth, *width, resolution, s.width);
  if (height) h = Pixels(kName, code::keyHeight, *height, resolution, s.height);
  // The key a side comes from: given, or in proportion to the other, or from the
  // new resolution alone.
  TypeID wKey = code::keyWidth, hKey = code::keyHeight;
  if (!width && !height) {  // a new resolution at the same printed size
    w = s.width * resolution / s.resolution;
    h = s.height * resolution / s.resolution;
    wKey = hKey = code::keyResolution;
  } else if (!height) {
    h = constrain ? s.height * w / s.width : s.height;
    hKey = code::keyWidth;
  } else if (!width) {
    w = constrain ? s.width * h / s.height : s.width;
    wKey = code::keyHeight;
  }
  const int newW = PixelSide(kName, wKey, "width", w), newH = PixelSide(kName, hKey, "height", h);
  CheckDocumentLimits(kName, newW, newH, StateBytes(s, newW, newH));
  ResampleState(next, newW, newH, interpolation);
  next.resolution = resolution;
  doc.Commit(std::move(next), kName);
}

const bool registered = RegisterCommand(
    {.event = code::eventImageSize,
     .name = kName,
     .keys = {{.key = code::keyWidth, .type = 0, .help = "new width: #Pxl, #Rlt (points) or #Prc"},
              {.key = code::keyHeight, .type = 0, .help = "new height: #Pxl, #Rlt (points) or #Prc"},
              {.key = code::keyResolution, .type = 0, .unit = KeyUnit::Resolution,
               .help = "new resolution, pixels per inch (#Rsl)"},
              {.key = code::keyConstrainProportions, .type = typeBoolean, .help = "keep the proportions"},
              {.key = code::keyInterpolation, .type = typeEnumerated,
               .help = "Intp Bcbc, Bln  or Nrst; without it no resampling"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
