#include "tessela/hostapp/blend.h"
#include "tessela/codes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "blend_span.h"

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

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

float ColorBurn(float b, float s) {
  if (b >= 1.f) return 1.f;
  if (s <= 0.f) return 0.f;
  return 1.f - std::min(1.f, (1.f - b) / s);
}

float ColorDodge(float b, float s) {
  if (b <= 0.f) return 0.f;
  if (s >= 1.f) return 1.f;
  return std::min(1.f, b / (1.f - s));
}

float HardLight(float b, float s) {
  return s <= 0.5f ? 2.f * b * s : 1.f - 2.f * (1.f - b) * (1.f - s);
}

float Lum(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

void ClipColor(float* c) {
  float l = Lum(c);
  float n = std::min({c[0], c[1], c[2]});
  float x = std::max({c[0], c[1], c[2]});
  if (n < 0.f && l - n > 1e-9f)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * l / (l - n);
  if (x > 1.f && x - l > 1e-9f)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * (1.f - l) / (x - l);
  for (int i = 0; i < 3; ++i) c[i] = Clamp01(c[i]);
}

void SetLum(float* c, float l) {
  float d = l - Lum(c);
  for (int i = 0; i < 3; ++i) c[i] += d;
  ClipColor(c);
}

float Sat(const float* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

void SetSat(float* c, float s) {
  int mx = 0, mn = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[mx]) mx = i;
    if (c[i] < c[mn]) mn = i;
  }
  if (mx == mn) {  // grey: no hue to carry the saturation
    c[0] = c[1] = c[2] = 0.f;
    return;
  }
  int mid = 3 - mx - mn;
  c[mid] = (c[mid] - c[mn]) * s / (c[mx] - c[mn]);
  c[mx] = s;
  c[mn] = 0.f;
}

// A stable pseudo-random threshold per pixel, so that dissolve gives the same
// pattern every time the layer is composited.
float DissolveThreshold(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h >> 8) * (1.0f / 16777216.0f);
}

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

float BlendChannel(BlendMode mode, float b, float s) {
  switch (mode) {
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Multiply: return b * s;
    case BlendMode::ColorBurn: return ColorBurn(b, s);
    case BlendMode::LinearBurn: return std::max(0.f, b + s - 1.f);
    case BlendMode::Lighten: return std::max(b, s);
    case BlendMode::Screen: return b + s - b * s;
    case BlendMode::ColorDodge: return ColorDodge(b, s);
    case BlendMode::LinearDodge: return std::min(1.f, b + s);
    case BlendMode::Overlay: return HardLight(s, b);
    case BlendMode::SoftLight:
      return s <= 0.5f ? b - (1.f - 2.f * s) * b * (1.f - b)
                       : b + (2.f * s - 1.f) * (std::sqrt(b) - b);
    case BlendMode::HardLight: return HardLight(b, s);
    case BlendMode::VividLight:
      return s <= 0.5f ? ColorBurn(b, 2.f * s) : ColorDodge(b, 2.f * (s - 0.5f));
    case BlendMode::LinearLight: return Clamp01(b + 2.f * s - 1.f);
    case BlendMode::PinLight: return s <= 0.5f ? std::min(b, 2.f * s) : std::max(b, 2.f * s - 1.f);
    case BlendMode::HardMix: return b + s >= 1.f ? 1.f : 0.f;
    case BlendMode::Difference: return std::fabs(b - s);
    case BlendMode::Exclusion: return b + s - 2.f * b * s;
    case BlendMode::Subtract: return std::max(0.f, b - s);
    case BlendMode::Divide:
      if (s <= 0.f) return b <= 0.f ? 0.f : 1.f;
      return std::min(1.f, b / s);
    default: return s;
  }
}

void BlendPixel(BlendMode mode, float* b, const float* s, int cc) {
  switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Dissolve:
      for (int i = 0; i < cc; ++i) b[i] = s[i];
      return;
    case BlendMode::DarkerColor:
    case BlendMode::LighterColor: {
      float sb = 0, ss = 0;
      for (int i = 0; i < cc; ++i) sb += b[i], ss += s[i];
      bool takeSource = mode == BlendMode::DarkerColor ? ss < sb : ss > sb;
      if (takeSource)
        for (int i = 0; i < cc; ++i) b[i] = s[i];
      return;
    }
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    case BlendMode::Luminosity: {
      if (cc != 3) {  // one grey channel: only luminosity carries the source over
        if (mode == BlendMode::Luminosity)
          for (int i = 0; i < cc; ++i) b[i] = s[i];
        return;
      }
      float c[3];
      if (mode == BlendMode::Hue) {
        c[0] = s[0], c[1] = s[1], c[2] = s[2];
        SetSat(c, Sat(b));
        SetLum(c, Lum(b));
      } else if (mode == BlendMode::Saturation) {
        c[0] = b[0], c[1] = b[1], c[2] = b[2];
        SetSat(c, Sat(s));
        SetLum(c, Lum(b));
      } else if (mode == BlendMode::Color) {
        c[0] = s[0], c[1] = s[1], c[2] = s[2];
        SetLum(c, Lum(b));
      } else {
        c[0] = b[0], c[1] = b[1], c[2] = b[2];
        SetLum(c, Lum(s));
      }
      b[0] = c[0], b[1] = c[1], b[2] = c[2];
      return;
    }
    default:
      for (int i = 0; i < cc; ++i) b[i] = BlendChannel(mode, b[i], s[i]);
      return;
  }
}

void CompositeSpan(BlendMode mode, float* dc, float* da, const float* sc, const float* sa, int n,
                   int cc, int x0, int y) {
  float mixed[4];
  for (int i = 0; i < n; ++i) {
    float as = sa[i];
    if (mode == BlendMode::Dissolve) as = as > DissolveThreshold(x0 + i, y) ? 1.f : 0.f;
    if (as <= 0.f) continue;
    float ab = da[i];
    float* b = dc + static_cast<size_t>(i) * cc;
    const float* s = sc + static_cast<size_t>(i) * cc;
    if (ab <= 0.f) {  // nothing below: the source as it is
      for (int c = 0; c < cc; ++c) b[c] = s[c];
      da[i] = as;
      continue;
    }
    for (int c = 0; c < cc; ++c) mixed[c] = b[c];
    BlendPixel(mode, mixed, s, cc);
    float ao = as + ab * (1.f - as);
    for (int c = 0; c < cc; ++c) {
      float src = (1.f - ab) * s[c] + ab * mixed[c];
      b[c] = Clamp01((as * src + (1.f - as) * ab * b[c]) / ao);
    }
    da[i] = ao;
  }
}

void AdjustSpan(BlendMode mode, float* dc, const float* da, const float* sc, const float* weight, int n,
                int cc, int x0, int y) {
  float mixed[4];
  for (int i = 0; i < n; ++i) {
    float w = weight[i];
    if (mode == BlendMode::Dissolve) w = w > DissolveThreshold(x0 + i, y) ? 1.f : 0.f;
    if (w <= 0.f || da[i] <= 0.f) continue;
    float* b = dc + static_cast<size_t>(i) * cc;
    for (int c = 0; c < cc; ++c) mixed[c] = b[c];
    BlendPixel(mode, mixed, sc + static_cast<size_t>(i) * cc, cc);
    for (int c = 0; c < cc; ++c) b[c] = Clamp01(b[c] + w * (mixed[c] - b[c]));
  }
}

void RowToFloat(const Raster& r, int y, int cc, float* color, float* alpha) {
  const int n = r.width(), ch = r.channels();
  const bool hasAlpha = ch > cc;
  if (r.depth() == 16) {
    const uint16_t* p = r.row16(y);
    const float k = 1.f / 32768.f;
    for (int x = 0; x < n; ++x, p += ch) {
      for (int c = 0; c < cc; ++c) color[x * cc + c] = p[c] * k;
      if (alpha) alpha[x] = hasAlpha ? p[cc] * k : 1.f;
    }
  } else {
    const uint8_t* p = r.row(y);
    const float k = 1.f / 255.f;
    for (int x = 0; x < n; ++x, p += ch) {
      for (int c = 0; c < cc; ++c) color[x * cc + c] = p[c] * k;
      if (alpha) alpha[x] = hasAlpha ? p[cc] * k : 1.f;
    }
  }
}

void FloatToRow(Raster& r, int y, int cc, const float* color, const float* alpha) {
  const int n = r.width(), ch = r.channels();
  const bool hasAlpha = ch > cc;
  if (r.depth() == 16) {
    uint16_t* p = r.row16(y);
    for (int x = 0; x < n; ++x, p += ch) {
      for (int c = 0; c < cc; ++c)
        p[c] = static_cast<uint16_t>(Clamp01(color[x * cc + c]) * 32768.f + 0.5f);
      if (hasAlpha) p[cc] = static_cast<uint16_t>(Clamp01(alpha ? alpha[x] : 1.f) * 32768.f + 0.5f);
    }
  } else {
    uint8_t* p = r.row(y);
    for (int x = 0; x < n; ++x, p += ch) {
      for (int c = 0; c < cc; ++c)
        p[c] = static_cast<uint8_t>(Clamp01(color[x * cc + c]) * 255.f + 0.5f);
      if (hasAlpha) p[cc] = static_cast<uint8_t>(Clamp01(alpha ? alpha[x] : 1.f) * 255.f + 0.5f);
    }
  }
}

void MaskRowToFloat(const Raster& mask, int y, float* out) {
  const int n = mask.width();
  if (mask.depth() == 16) {
    const uint16_t* p = mask.row16(y);
    for (int x = 0; x < n; ++x) out[x] = p[x * mask.channels()] * (1.f / 32768.f);
  } else {
    const uint8_t* p = mask.row(y);
    for (int x = 0; x < n; ++x) out[x] = p[x * mask.channels()] * (1.f / 255.f);
  }
}

void BlendRaster(const Raster& base, const Raster& top, int cc, BlendMode mode, double opacity,
                 const Raster* mask, Raster& out) {
  const int w = base.width(), h = base.height();
  auto sameSize = [&](const Raster& r) { return r.width() == w && r.height() == h; };
  if (!sameSize(top) || !sameSize(out) || top.depth() != base.depth() ||
      out.depth() != base.depth() || base.channels() < cc || top.channels() < cc ||
      out.channels() != base.channels() || (mask && !sameSize(*mask)) || cc < 1 || cc > 4)
    throw std::invalid_argument("BlendRaster: rasters of different size, depth or channels");
  const bool baseAlpha = base.channels() > cc;
  std::vector<float> bc(static_cast<size_t>(w) * cc), ba(w), sc(static_cast<size_t>(w) * cc),
      sa(w), m(mask ? w : 0);
  const float op = Clamp01(static_cast<float>(opacity));
  for (int y = 0; y < h; ++y) {
    RowToFloat(base, y, cc, bc.data(), ba.data());
    RowToFloat(top, y, cc, sc.data(), sa.data());
    if (mask) MaskRowToFloat(*mask, y, m.data());
    for (int x = 0; x < w; ++x) sa[x] *= op * (mask ? m[x] : 1.f);
    CompositeSpan(mode, bc.data(), ba.data(), sc.data(), sa.data(), w, cc, 0, y);
    FloatToRow(out, y, cc, bc.data(), baseAlpha ? ba.data() : nullptr);
  }
}

}  // namespace tessela::hostapp
