#include "tessela/hostapp/blend.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

namespace {

const BlendModeName kModes[] = {
    {BlendMode::Normal, code::enumNormal, "normal", "Normal"},
    {BlendMode::Dissolve, code::enumDissolve, "dissolve", "Dissolve"},
    {BlendMode::Darken, code::enumDarken, "darken", "Darken"},
    {BlendMode::Multiply, code::enumMultiply, "multiply", "Multiply"},
    {BlendMode::ColorBurn, code::enumColorBurn, "colorBurn", "Color Burn"},
    {BlendMode::LinearBurn, 0, "linearBurn", "Linear Burn"},
    {BlendMode::DarkerColor, 0, "darkerColor", "Darker Color"},
    {BlendMode::Lighten, code::enumLighten, "lighten", "Lighten"},
    {BlendMode::Screen, code::enumScreen, "screen", "Screen"},
    {BlendMode::ColorDodge, code::enumColorDodge, "colorDodge", "Color Dodge"},
    {BlendMode::LinearDodge, 0, "linearDodge", "Linear Dodge (Add)"},
    {BlendMode::LighterColor, 0, "lighterColor", "Lighter Color"},
    {BlendMode::Overlay, code::enumOverlay, "overlay", "Overlay"},
    {BlendMode::SoftLight, code::enumSoftLight, "softLight", "Soft Light"},
    {BlendMode::HardLight, code::enumHardLight, "hardLight", "Hard Light"},
    {BlendMode::VividLight, 0, "vividLight", "Vivid Light"},
    {BlendMode::LinearLight, 0, "linearLight", "Linear Light"},
    {BlendMode::PinLight, 0, "pinLight", "Pin Light"},
    {BlendMode::HardMix, 0, "hardMix", "Hard Mix"},
    {BlendMode::Difference, code::enumDifference, "difference", "Difference"},
    {BlendMode::Exclusion, code::enumExclusion, "exclusion", "Exclusion"},
    {BlendMode::Subtract, 0, "blendSubtraction", "Subtract"},
    {BlendMode::Divide, 0, "blendDivide", "Divide"},
    {BlendMode::Hue, code::keyHue, "hue", "Hue"},
    {BlendMode::Saturation, code::keySaturation, "saturation", "Saturation"},
    {BlendMode::Color, code::classColor, "color", "Color"},
    {BlendMode::Luminosity, code::enumLuminosity, "luminosity", "Luminosity"},
};

}  // namespace

const BlendModeName& BlendModeInfo(BlendMode mode) {
  for (const auto& m : kModes)
    if (m.mode == mode) return m;
  return kModes[0];
}

bool BlendModeFromCode(TypeID code, BlendMode& mode) {
  for (const auto& m : kModes)
    if (m.code != 0 && m.code == code) {
      mode = m.mode;
      return true;
    }
  return false;
}

bool BlendModeFromStringID(const std::string& stringID, BlendMode& mode) {
  for (const auto& m : kModes)
    if (stringID == m.stringID) {
      mode = m.mode;
      return true;
    }
  return false;
}

}  // namespace tessela::hostapp
