/*
 * Builds the tables in which a processor call is looked up: measurable quantities, settings, and
 * the filter steps that use those settings. Settings are stored once in parameters_ and the steps
 * hold plain pointers to them, so one setting can serve several steps. CreateParam turns a
 * definition into an empty curve that keeps a reference back to it, so the tables must outlive the
 * calls made from them. Lookups go by name, and the first domain and first function serve as
 * defaults.
 */
#include "definitions.h"

#include "param.h"
#include "tessela/frame.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace Corvane {

std::unique_ptr<param> paramDefUnitFloat::CreateParam() const {
  return std::make_unique<paramUnitFloat>(*this);
}
std::unique_ptr<param> paramDefInteger::CreateParam() const {
  return std::make_unique<paramInteger>(*this);
}
std::unique_ptr<param> paramDefEnum::CreateParam() const {
  return std::make_unique<paramEnum>(*this);
}

namespace {

// Blend modes: a four-character code, or a string ID the host converts.
struct BlendMode {
  const char* name;
  const char* code;      // four characters, or null
  const char* stringID;  // when code is null
};

// Hue's code is padded with spaces to four characters, while Linear Burn has no code here and goes
// through StringID. A row needs one of the two, since the constructor turns to stringID whenever
// code is null.
constexpr BlendMode kBlendModes[] = {
    {"Normal", "Nrml", nullptr},         {"Dissolve", "Dslv", nullptr},
    {"Darken", "Drkn", nullptr},         {"Multiply", "Mltp", nullptr},
    {"Color Burn", "CBrn", nullptr},     {"Linear Burn", nullptr, "linearBurn"},
    {"Darker Color", nullptr, "darkerColor"}, {"Lighten", "Lghn", nullptr},
    {"Screen", "Scrn", nullptr},         {"Color Dodge", "CDdg", nullptr},
    {"Linear Dodge", nullptr, "linearDodge"}, {"Lighter Color", nullptr, "lighterColor"},
    {"Overlay", "Ovrl", nullptr},        {"Soft Light", "SftL", nullptr},
    {"Hard Light", "HrdL", nullptr},     {"Vivid Light", nullptr, "vividLight"},
    {"Linear Light", nullptr, "linearLight"}, {"Pin Light", nullptr, "pinLight"},
    {"Hard Mix", nullptr, "hardMix"},    {"Difference", "Dfrn", nullptr},
    {"Exclusion", "Xclu", nullptr},      {"Hue", "H   ", nullptr},
    {"Saturation", "Strt", nullptr},     {"Color", "Clr ", nullptr},
    {"Luminosity", "Lmns", nullptr},
};

// Reads four characters without a check, so code must be neither null nor shorter.
TypeID FourCC(const char* code) { return TS_FOURCC(code[0], code[1], code[2], code[3]); }

}  // namespace

Definitions::Definitions() {
  // Width has to stay first: DefaultDomain returns element 0.
  domains_.Add({"Width", code::keyWidth, 1, 30000});
  domains_.Add({"Resolution", code::keyResolution, 10, 1000});
  domains_.Add({"Edge Width", code::keyEdgeWidth, 0, 255});

  // The references returned by Add survive later growth of parameters_, because growing moves the
  // unique_ptrs and not the settings they own.
  const paramDef& radius =
      parameters_.Add(std::make_unique<paramDefUnitFloat>("Radius", code::keyRadius, code::unitPixels, 0.1, 250));
  const paramDef& amount =
      parameters_.Add(std::make_unique<paramDefUnitFloat>("Amount", code::keyAmount, code::unitPercent, 1, 500));
  const paramDef& threshold =
      parameters_.Add(std::make_unique<paramDefInteger>("Threshold", code::keyThreshold, 0, 255));
  const paramDef& opacity =
      parameters_.Add(std::make_unique<paramDefUnitFloat>("Opacity", code::keyOpacity, code::unitPercent, 0, 100));
  // Kept under its own type until the items are filled in: Add returns a plain paramDef, which has
  // no items.
  auto mode = std::make_unique<paramDefEnum>("Mode", code::keyMode, code::typeBlendMode);
  for (const BlendMode& blend : kBlendModes) {
    const TypeID value = blend.code != nullptr ? FourCC(blend.code) : tessela::frame::StringID(blend.stringID);
    mode->items.Add({blend.name, value});
  }
  const paramDef& modeDef = parameters_.Add(std::move(mode));

  funcDef blur{"Gaussian Blur", code::eventGaussianBlur, {}};
  blur.parameters.Add(&radius);
  funcDef highPass{"High Pass", code::eventHighPass, {}};
  highPass.parameters.Add(&radius);
  funcDef unsharp{"Unsharp Mask", code::eventUnsharpMask, {}};
  unsharp.parameters.Add(&amount);
  unsharp.parameters.Add(&radius);
  unsharp.parameters.Add(&threshold);
  funcDef fade{"Fade", code::eventFade, {}};
  fade.parameters.Add(&opacity);
  fade.parameters.Add(&modeDef);
  // Gaussian Blur goes in first because DefaultFunction returns element 0.
  functions_.Add(std::move(blur));
  functions_.Add(std::move(highPass));
  functions_.Add(std::move(unsharp));
  functions_.Add(std::move(fade));
}

// The comparison is exact, case included. The pointer leads into domains_ and is valid only while
// this object lives.
const domainDef* Definitions::FindDomain(const std::string& name) const {
  for (const domainDef& domain : domains_)
    if (domain.name == name) return &domain;
  return nullptr;
}

const funcDef* Definitions::FindFunction(const std::string& name) const {
  for (const funcDef& function : functions_)
    if (function.name == name) return &function;
  return nullptr;
}

}  // namespace Corvane
