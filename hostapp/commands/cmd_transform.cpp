// Trnf: free transform of a layer as recorded: scaled by Wdth and Hght (percent,
// negative to flip), turned by Angl (degrees, clockwise) about the centre of the
// layer's pixels (FTcs Qcsa), then moved by Ofst. Skews and distortions are refused.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Transform";

double Percent(const Descriptor& args, TypeID key) {
  const Value* v = args.Find(key);
  if (v == nullptr) return 100;
  if (v->type != typeUnitFloat || v->unit != code::unitPercent)
    KeyFailure(kName, key, "must be in percent (#Prc)", kParamErr);
  double n = 0;
  OptionalNumber(kName, args, key, n);
  if (std::abs(n) < 0.1 || std::abs(n) > 10000)
    KeyFailure(kName, key, "must lie between 0.1 and 10000 percent, either sign", kParamErr);
  return n;
}

Interpolation ReadInterpolation(const Descriptor& args) {
  const TypeID how = OptionalEnum(kName, args, code::keyInterpolation, 0);
  if (how == 0 || how == code::enumBicubic || how == Sid("bicubicSharper") || how == Sid("bicubicSmoother") ||
      how == Sid("bicubicAutomatic"))
    return Interpolation::Bicubic;
  if (how == code::enumBilinear || how == code::enumBilinearShort) return Interpolation::Bilinear;
  if (how == code::enumNearestNeighbor) return Interpolation::Nearest;
  KeyFailure(kName, code::keyInterpolation, "names an unknown interpolation " + IDText(how), kParamErr);
}

// The offset in pixels: Ofst's Hrzn and Vrtc.
void ReadOffset(const Descriptor& args, const DocState& s, double& dx, double& dy) {
  const Value* v = args.Find(code::keyOffset);
  dx = dy = 0;
  if (v == nullptr) return;
  if (v->type != typeObject || !v->object) KeyFailure(kName, code::keyOffset, "must be an offset object", kWrongType);
  if (const Value* h = v->object->Find(code::keyHorizontal)) dx = Pixels(kName, code::keyHorizontal, *h, s.resolution, s.width);
  if (const Value* w = v->object->Find(code::keyVertical)) dy = Pixels(kName, code::keyVertical, *w, s.resolution, s.height);
}

// The centre of the pixels that are not fully transparent, in image coordinates.
bool PixelCentre(const Raster& pixels, int alpha, double& cx, double& cy) {
  int left, top, right, bottom;
  if (!NonZeroBounds(pixels, alpha, left, top, right, bottom)) return false;
  cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  return true;
}

void Run(CommandContext& ctx) {
  const Reference* ref = OptionalReference(kName, ctx.args, code::keyNull);
  Document& doc = DocumentOf(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  for (const char* refused : {"skew", "warp", "perspective"})
    if (ctx.args.Has(Sid(refused))) KeyFailure(kName, Sid(refused), "asks for a distortion, which this host does not make", kNotImplemented);
  const TypeID centre = OptionalEnum(kName, ctx.args, code::keyFreeTransformCenterState, 0);
  if (centre != 0 && centre != code::enumQCSAverage)
    KeyFailure(kName, code::keyFreeTransformCenterState,
               "names the reference point " + IDText(centre) + "; only the centre (Qcsa) is supported", kNotImplemented);
  const int position = ref != nullptr && ref->Front().desiredClass == code::classLayer ? ResolveLayer(s, ref->Front(), kName)
                                                                                         : s.targetLayer;
  const Layer& layer = s.layers[position];
  if (layer.background) Failure(kName, "the background cannot be transformed; make it a layer first");
  if (!layer.pixels) Failure(kName, "the layer \"" + layer.name + "\" has no pixels to transform");
  const int cc = s.colorChannels();
  double cx = 0, cy = 0;
  if (!PixelCentre(*layer.pixels, cc, cx, cy)) Failure(kName, "the layer \"" + layer.name + "\" is empty");

  const double sx = Percent(ctx.args, code::keyWidth) / 100, sy = Percent(ctx.args, code::keyHeight) / 100;
  double degrees = 0;
  OptionalNumber(kName, ctx.args, code::keyAngle, degrees);
  double dx = 0, dy = 0;
  ReadOffset(ctx.args, s, dx, dy);
  const double t = degrees * std::numbers::pi / 180, cosT = std::cos(t), sinT = std::sin(t);
  // p' = c + offset + A (p - c) on pixel centres (index + 0.5), A = rotation x scale.
  const double a[4] = {cosT * sx, -sinT * sy, sinT * sx, cosT * sy};
  const double px = cx - 0.5, py = cy - 0.5;  // the centre in index coordinates
  const double m[6] = {a[0], a[1], px + dx - a[0] * px - a[1] * py, a[2], a[3], py + dy - a[2] * px - a[3] * py};
  DocState next = s;
  next.layers[position].pixels = MakeShared(TransformRaster(*layer.pixels, cc, m, ReadInterpolation(ctx.args)));
  doc.Commit(std::move(next), "Free Transform");
}

const bool registered = RegisterCommand(
    {.event = code::eventTransform,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference, .help = "the layer (default: the target layer)"},
              {.key = code::keyFreeTransformCenterState, .type = typeEnumerated, .help = "QCSt Qcsa: about the centre"},
              {.key = code::keyOffset, .type = typeObject, .help = "Ofst object: Hrzn and Vrtc in #Pxl, #Rlt or #Prc"},
              {.key = code::keyWidth, .type = typeUnitFloat, .help = "horizontal scale in #Prc; negative flips"},
              {.key = code::keyHeight, .type = typeUnitFloat, .help = "vertical scale in #Prc; negative flips"},
              {.key = code::keyAngle, .type = 0, .help = "rotation in degrees (#Ang), clockwise"},
              {.key = code::keyInterpolation, .type = typeEnumerated, .help = "Intp Bcbc (default), Blnr or Nrst"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
