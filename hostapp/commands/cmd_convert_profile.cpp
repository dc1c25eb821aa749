// convertToProfile: converts the colours of every layer from the document's
// profile to the working RGB space (or, for a grey target, the grey space) and
// tags the document with it. An untagged document is taken to be in the working
// space already.
#include "files/codecs.h"
#include "files/color.h"
#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Convert to Profile";

RenderingIntent ReadIntent(const Descriptor& args) {
  const TypeID intent = OptionalEnum(kName, args, code::keyIntent, code::keyIntent);
  switch (intent) {
    case 0:
    case code::enumRelativeColorimetric: return RenderingIntent::RelativeColorimetric;
    case code::enumPerceptual: return RenderingIntent::Perceptual;
    case code::enumSaturationIntent: return RenderingIntent::Saturation;
    case code::enumAbsoluteColorimetric: return RenderingIntent::AbsoluteColorimetric;
    default: KeyFailure(kName, code::keyIntent, "names an unknown rendering intent " + IDText(intent), kParamErr);
  }
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const TypeID target = OptionalClass(kName, ctx.args, code::keyTargetMode);
  if (target && target != code::classRGBColorMode && target != code::classGrayscaleMode)
    KeyFailure(kName, code::keyTargetMode, "names the mode " + IDText(target) + "; RGBM or Grys are possible", kParamErr);
  const ColorMode mode = target == code::classGrayscaleMode ? ColorMode::Grayscale
                                                       : (target == code::classRGBColorMode ? ColorMode::RGB : s.mode);
  const RenderingIntent intent = ReadIntent(ctx.args);
  const bool blackPoint = OptionalBool(kName, ctx.args, code::keyMapBlack, true);
  OptionalBool(kName, ctx.args, code::keyDither, false);  // dithering matters below 8 bits only

  Bytes destination;
  // Editors record the destination's name under T   .
  std::string destinationName = OptionalString(kName, ctx.args, Sid("profile"), "");
  if (destinationName.empty()) destinationName = OptionalString(kName, ctx.args, code::keyTo, "");
  if (mode == ColorMode::Grayscale) {
    destination = GrayProfileBytes();
  } else {
    if (destinationName.empty()) destinationName = ctx.host.settings().workingRGBProfile;
    destination = NamedRGBProfile(destinationName);
    if (destination.empty())
      Failure(kName, "the profile \"" + destinationName + "\" is not known (a name such as sRGB IEC61966-2.1, or a profile file)");
  }

  DocState next = s;
  // Across modes the pixels first change mode in the source space's terms.
  Bytes source = s.profile.empty() ? Bytes() : *s.profile.bytes;
  if (mode != s.mode) {
    ConvertStateMode(next, mode);
    source.clear();  // the converted numbers are taken as in the destination space
  }
  if (!source.empty() && source != destination) {
    for (auto& l : next.layers) {
      if (!l.pixels) continue;  // adjustment layers work on what lies below them
      Raster& r = Unshare(l.pixels);
      ConvertProfile(r, source, destination, intent, blackPoint, kName);
    }
  }
  next.profile.name = IccDescription(destination);
  next.profile.bytes = std::make_shared<const Bytes>(std::move(destination));
  doc.Commit(std::move(next), kName);
}

const bool registered = RegisterCommand(
    {.event = StringIDToTypeID("convertToProfile"),
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the document (default: the active one)"},
              {.key = code::keyTargetMode, .type = 0, .help = "class RGBM or Grys"},
              {.key = code::keyTo, .type = typeChar, .help = "destination profile, as recorded (when profile is not given)"},
              {.key = code::keyIntent, .type = typeEnumerated, .help = "Inte Clrm (default), Img , Grp  or AClr"},
              {.key = code::keyMapBlack, .type = typeBoolean, .help = "black point compensation (default on)"},
              {.key = code::keyDither, .type = typeBoolean, .help = "dither"},
              {.key = StringIDToTypeID("profile"), .type = typeChar,
               .help = "destination profile (default: the working RGB space)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
