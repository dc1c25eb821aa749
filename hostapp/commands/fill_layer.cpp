// Fill layers: a solid colour or a gradient made for each row as the composite
// needs it, from the settings a contentLayer's Type object gave.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "color_object.h"
#include "command_support.h"
#include "layer_group.h"
#include "recorded_gradient.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

using namespace cmd;

namespace {

using Rgb = UnitColor;

// The document's colour channels of an sRGB colour: RGB, or its luminance for grey.
void Channels(const Rgb& c, int cc, float* out) {
  if (cc == 1) {
    out[0] = static_cast<float>(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]);
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(c[k]);
}

class Fill : public LayerFill {
 public:
  Fill(TypeID kind, std::string name, Descriptor settings)
      : kind_(kind), name_(std::move(name)), settings_(std::move(settings)) {}
  const std::string& kindName() const override { return name_; }
  TypeID kind() const { return kind_; }
  const Descriptor& settings() const { return settings_; }

 private:
  TypeID kind_;
  std::string name_;
  Descriptor settings_;
};

class SolidFill : public Fill {
 public:
  SolidFill(Descriptor settings, Rgb color) : Fill(Sid("solidColorLayer"), "Color Fill", std::move(settings)), color_(color) {}
  void Row(int, int width, int, int cc, float* color, float* alpha) const override {
    float c[3];
    Channels(color_, cc, c);
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < cc; ++k) color[static_cast<size_t>(x) * cc + k] = c[k];
      alpha[x] = 1.f;
    }
  }

 private:
  Rgb color_;
};

Rgb MixRgb(const Rgb& a, const Rgb& b, double f) {
  return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
}
double MixNumber(const double& a, const double& b, double f) { return a + f * (b - a); }

class GradientFill : public Fill {
 public:
  struct Shape {
    bool radial = false;
    double angle = 90;  // degrees, counter-clockwise from the right
    double scale = 1;
    bool reverse = false;
  };
  GradientFill(Descriptor settings, RecordedGradient gradient, Shape shape)
      : Fill(Sid("gradientLayer"), "Gradient Fill", std::move(settings)), gradient_(std::move(gradient)),
        shape_(shape) {}

  void Row(int y, int width, int height, int cc, float* color, float* alpha) const override {
    const double a = shape_.angle * std::numbers::pi / 180, dx = std::cos(a), dy = -std::sin(a);
    // The span that takes the gradient from edge to edge of the image at this angle.
    const double span = (std::fabs(width * dx) + std::fabs(height * dy)) * shape_.scale;
    const double py = y + 0.5 - height / 2.0;
    for (int x = 0; x < width; ++x) {
      const double px = x + 0.5 - width / 2.0;
      double t = shape_.radial ? std::hypot(px, py) / (span / 2) : (px * dx + py * dy) / span + 0.5;
      t = std::clamp(shape_.reverse ? 1 - t : t, 0.0, 1.0);
      Channels(GradientAt(gradient_.colors, t, MixRgb), cc, color + static_cast<size_t>(x) * cc);
      alpha[x] = static_cast<float>(GradientAt(gradient_.opacity, t, MixNumber));
    }
  }

 private:
  RecordedGradient gradient_;
  Shape shape_;
};

std::shared_ptr<const LayerFill> MakeGradient(const char* op, const Descriptor& s, CommandContext& ctx) {
  RecordedGradient gradient = ReadRecordedGradient(op, s, code::keyGradient, &ctx.host.documents());
  GradientFill::Shape shape;
  const TypeID type = OptionalEnum(op, s, code::keyType, code::typeGradientType);
  if (type != 0 && type != code::enumLinear && type != code::enumRadial)
    KeyFailure(op, code::keyType, "asks for a " + IDText(type) + " gradient; fill layers make linear and radial ones",
               kNotImplemented);
  shape.radial = type == code::enumRadial;
  if (OptionalNumber(op, s, code::keyAngle, shape.angle) && !(shape.angle >= -360 && shape.angle <= 360))
    KeyFailure(op, code::keyAngle, "must lie between -360 and 360 degrees", kParamErr);
  double scale = 100;
  if (OptionalNumber(op, s, code::keyScale, scale) && !(scale >= 1 && scale <= 1000))
    KeyFailure(op, code::keyScale, "must lie between 1 and 1000 percent", kParamErr);
  shape.scale = scale / 100;
  shape.reverse = OptionalBool(op, s, code::keyReverse, false);
  return std::make_shared<GradientFill>(s.Clone(), std::move(gradient), shape);
}

std::shared_ptr<const LayerFill> MakeSolid(const char* op, const Descriptor& s, CommandContext&) {
  RGBColor c;
  if (!OptionalColor(op, s, code::keyColor, c)) KeyFailure(op, code::keyColor, "is missing: say the fill's colour", kNoSuchKey);
  return std::make_shared<SolidFill>(s.Clone(), Rgb{c.r / 255, c.g / 255, c.b / 255});
}

struct FillKind {
  const char* stringID;
  const char* name;
  std::shared_ptr<const LayerFill> (*make)(const char*, const Descriptor&, CommandContext&);
};
const FillKind kFillKinds[] = {
    {"solidColorLayer", "Color Fill", MakeSolid},
    {"gradientLayer", "Gradient Fill", MakeGradient},
    {"patternLayer", "Pattern Fill", nullptr},
};

std::shared_ptr<const LayerFill> MakeFill(const char* op, TypeID kind, const Descriptor& settings, CommandContext& ctx) {
  for (const FillKind& k : kFillKinds) {
    if (Sid(k.stringID) != kind) continue;
    if (k.make == nullptr) Failure(op, std::string(k.name) + " layers are not supported", kNotImplemented);
    return k.make(op, settings, ctx);
  }
  KeyFailure(op, code::keyType, "must be a solidColorLayer or gradientLayer object, not " + IDText(kind), kParamErr);
}

}  // namespace

void MakeFillLayer(CommandContext& ctx, const Reference& ref) {
  constexpr const char* kMake = "Make";
  Document& doc = ResolveDocument(ctx.host, ref, kMake);
  RequireEditable(doc, kMake);
  NewLayerProperties props;
  const Descriptor* given = ReadNewLayerProperties(kMake, ctx.args, FillClass(), false, props);
  if (given == nullptr) KeyFailure(kMake, code::keyUsing, "is missing: a fill layer needs its Type", kNoSuchKey);
  const Value* type = given->Find(code::keyType);
  if (type == nullptr || (type->type != typeObject && type->type != typeGlobalObject) || !type->object)
    KeyFailure(kMake, code::keyType, "must be the fill's object, such as solidColorLayer with its colour", kNoSuchKey);
  Layer layer;
  layer.fill = MakeFill(kMake, type->classID, *type->object, ctx);
  layer.id = doc.NewId();
  layer.name = props.name.empty() ? doc.NextLayerName(layer.fill->kindName()) : props.name;
  layer.opacity = props.opacity;
  layer.blend = props.blend;
  const std::string kind = layer.fill->kindName();
  InsertMaskedLayer(ctx, doc, std::move(layer), kMake, kind);
}

void SetFillContent(CommandContext& ctx, const Reference& ref) {
  constexpr const char* kSet = "Set";
  Document& doc = ResolveDocument(ctx.host, ref, kSet);
  RequireEditable(doc, kSet);
  const Value* to = ctx.args.Find(code::keyTo);
  if (to == nullptr || (to->type != typeObject && to->type != typeGlobalObject) || !to->object)
    KeyFailure(kSet, code::keyTo, "must be the fill's object, such as solidColorLayer", kWrongType);
  const DocState& s = doc.state();
  const int position = ResolveLayer(s, ref.Front(), kSet);
  const Layer& l = s.layers[position];
  const auto* current = dynamic_cast<const Fill*>(l.fill.get());
  if (current == nullptr) Failure(kSet, "the layer \"" + l.name + "\" is not a fill layer", kParamErr);
  // The same kind keeps what the changes leave out; another kind starts afresh.
  Descriptor settings = current->kind() == to->classID ? current->settings().Clone() : Descriptor();
  for (const auto& [key, value] : to->object->Items()) settings.Put(key, value.Clone());
  DocState next = s;
  next.layers[position].fill = MakeFill(kSet, to->classID, settings, ctx);
  doc.Commit(std::move(next), "Modify Fill Layer");
}

}  // namespace tessela::hostapp
