// Crop: cuts the image to a rectangle (T   = Rctn with Top, Left, Btom, Rght), or to
// the selection's bounds without one; a width, height or resolution other than 0
// resamples the result to them.
#include <cmath>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Crop";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  int left = 0, top = 0, right = s.width, bottom = s.height;
  double width = 0, height = 0, resolution = 0;
  if (const Value* to = ctx.args.Find(code::keyTo)) {
    if ((to->type != typeObject && to->type != typeGlobalObject) || !to->object || to->classID != code::classRectangle)
      KeyFailure(kName, code::keyTo, "must be an object of class " + IDText(code::classRectangle), kWrongType);
    const Descriptor& r = *to->object;
    const TypeID keys[4] = {code::keyTop, code::keyLeft, code::keyBottom, code::keyRight};
    double edge[4];
    for (int i = 0; i < 4; ++i) {
      const Value* v = r.Find(keys[i]);
      if (!v) KeyFailure(kName, keys[i], "of the rectangle is missing", kNoSuchKey);
      edge[i] = std::round(Pixels(kName, keys[i], *v, s.resolution, i % 2 ? s.width : s.height));
    }
    double angle = 0;
    if (OptionalNumber(kName, r, code::keyAngle, angle) && std::fabs(angle) > 1e-9)
      KeyFailure(kName, code::keyAngle, "must be 0: rotated crops are not supported", kParamErr);
    if (const Value* v = r.Find(code::keyWidth)) width = Pixels(kName, code::keyWidth, *v, s.resolution, s.width);
    if (const Value* v = r.Find(code::keyHeight)) height = Pixels(kName, code::keyHeight, *v, s.resolution, s.height);
    OptionalNumber(kName, r, code::keyResolution, resolution);
    if (width < 0 || height < 0 || resolution < 0) KeyFailure(kName, code::keyTo, "holds a negative size", kParamErr);
    top = static_cast<int>(std::max(0.0, edge[0]));
    left = static_cast<int>(std::max(0.0, edge[1]));
    bottom = static_cast<int>(std::min<double>(s.height, edge[2]));
    right = static_cast<int>(std::min<double>(s.width, edge[3]));
    if (right <= left || bottom <= top)
      KeyFailure(kName, code::keyTo, "is a rectangle with no pixels inside the image", kParamErr);
  } else if (!SelectionBounds(s, left, top, right, bottom)) {
    Failure(kName, "the selected area is empty");
  }
  DocState next = s;
  CropState(next, left, top, right, bottom);
  if (resolution > 0) next.resolution = resolution;
  if (width >= 0.5 || height >= 0.5) {
    // A side not given follows the other in proportion; either may outgrow a side.
    const TypeID wKey = width >= 0.5 ? code::keyWidth : code::keyHeight, hKey = height >= 0.5 ? code::keyHeight : code::keyWidth;
    const int w = PixelSide(kName, wKey, "width", width >= 0.5 ? width : next.width * height / next.height);
    const int h = PixelSide(kName, hKey, "height", height >= 0.5 ? height : next.height * width / next.width);
    CheckDocumentLimits(kName, w, h, StateBytes(next, w, h));
    ResampleState(next, w, h, Interpolation::Bicubic);
  }
  doc.Commit(std::move(next), kName);
}

const bool registered = RegisterCommand(
    {.event = code::eventCrop,
     .name = kName,
     .keys = {{.key = code::keyTo, .type = 0,
               .help = "Rctn: Top, Left, Btom, Rght (#Pxl), Angl 0, Wdth, Hght, Rslt (0: unchanged)"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
