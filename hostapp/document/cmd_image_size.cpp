// ImgS: changes the image size. With an interpolation (Intr) the pixels are
// resampled: width and height in pixels, points or percent, with CnsP the other
// side in proportion, a new resolution alone keeping the printed size. Without
// one the pixels stay as they are and only the resolution (or the printed size
// it gives) changes.
#include <cmath>

#include "command_support.h"
#include "edit_ops.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Image Size";

Interpolation ReadInterpolation(const Descriptor& args) {
  const TypeID how = OptionalEnum(kName, args, code::Interpolation, code::Interpolate);
  if (how == code::Bicubic || how == Sid("bicubicSharper") || how == Sid("bicubicSmoother") ||
      how == Sid("bicubicAutomatic"))
    return Interpolation::Bicubic;
  if (how == code::Bilinear) return Interpolation::Bilinear;
  if (how == code::NearestNeighbor) return Interpolation::Nearest;
  KeyFailure(kName, code::Interpolation, "names an unknown interpolation " + IDText(how), kParamErr);
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::KeyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const Value* width = ctx.args.Find(code::Width);
  const Value* height = ctx.args.Find(code::Height);
  double resolution = s.resolution;
  const bool newResolution = OptionalNumber(kName, ctx.args, code::Resolution, resolution);
  if (newResolution && !(resolution > 0 && resolution <= 30000))
    KeyFailure(kName, code::Resolution, "must lie between 0 and 30000 pixels per inch", kParamErr);
  const bool constrain = OptionalBool(kName, ctx.args, code::Constrain, false);
  const bool resample = ctx.args.Has(code::Interpolation);
  if (!width && !height && !newResolution)
    Failure(kName, "give a width, a height or a resolution", kNoSuchKey);

  DocState next = s;
  if (!resample) {
    // The pixels stay; what changes is how large they print.
    if (newResolution) {
      next.resolution = resolution;
    } else {
      const Value* side = width ? width : height;
      const TypeID key = width ? code::Width : code::Height;
      if (side->type != typeUnitFloat || side->unit != code::Points)
        KeyFailure(kName, key, "must be in points (#Rlt) when the image is not resampled", kParamErr);
      const double points = side->number;
      if (!(points > 0)) KeyFailure(kName, key, "must be larger than 0", kParamErr);
      next.resolution = (width ? s.width : s.height) * 72.0 / points;
    }
    doc.Commit(std::move(next), kName);
    return;
  }

  const Interpolation interpolation = ReadInterpolation(ctx.args);
  double w = 0, h = 0;
  if (width) w = Pixels(kName, code::Width, *width, resolution, s.width);
  if (height) h = Pixels(kName, code::Height, *height, resolution, s.height);
  if (width && !(w >= 0.5)) KeyFailure(kName, code::Width, "gives no pixels", kParamErr);
  if (height && !(h >= 0.5)) KeyFailure(kName, code::Height, "gives no pixels", kParamErr);
  if (!width && !height) {  // a new resolution at the same printed size
    w = s.width * resolution / s.resolution;
    h = s.height * resolution / s.resolution;
  } else if (!height) {
    h = constrain ? s.height * w / s.width : s.height;
  } else if (!width) {
    w = constrain ? s.width * h / s.height : s.width;
  }
  const long newW = std::max(1L, std::lround(w)), newH = std::max(1L, std::lround(h));
  if (newW > 300000 || newH > 300000)
    Failure(kName, "the new size " + std::to_string(newW) + " x " + std::to_string(newH) + " pixels is too large",
            kParamErr);
  const double bytes = double(newW) * double(newH) * (s.colorChannels() + 1) * (s.depth / 8) * s.layers.size();
  if (bytes > double(ImageMemoryLimit())) Failure(kName, "not enough memory for the new size", kMemFullErr);
  ResampleState(next, static_cast<int>(newW), static_cast<int>(newH), interpolation);
  next.resolution = resolution;
  doc.Commit(std::move(next), kName);
}

const bool registered = RegisterCommand(
    {code::ImageSize, kName,
     {{code::Width, 0, false, 0, 0, "new width: #Pxl, #Rlt (points) or #Prc"},
      {code::Height, 0, false, 0, 0, "new height: #Pxl, #Rlt (points) or #Prc"},
      {code::Resolution, 0, false, 0, 0, "new resolution, pixels per inch (#Rsl)"},
      {code::Constrain, typeBoolean, false, 0, 0, "keep the proportions"},
      {code::Interpolation, typeEnumerated, false, 0, 0, "Intp Bcbc, Bln  or Nrst; without it no resampling"},
      {code::KeyNull, typeObjectReference, false, 0, 0, "the document (default: the active one)"}},
     Run, true});

}  // namespace
}  // namespace tessela::hostapp
