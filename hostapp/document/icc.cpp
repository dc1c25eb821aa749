#include <lcms2.h>

#include <filesystem>
#include <string>

#include "codecs.h"
#include "color.h"
#include "tessela/hostapp/file_access.h"

namespace tessela::hostapp {

namespace {

// Real profiles stay far below this; a larger "profile" is not one.
constexpr size_t kMaxProfileBytes = size_t(64) << 20;

struct ProfileHandle {
  cmsHPROFILE h;
  ~ProfileHandle() {
    if (h) cmsCloseProfile(h);
  }
};

Bytes SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  Bytes bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

void Describe(cmsHPROFILE profile, const char* description) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

// An RGB space from its primaries and a pure gamma.
Bytes GammaRGB(const char* description, double gamma, cmsCIExyYTRIPLE primaries) {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  ProfileHandle p{cmsCreateRGBProfile(&d65, &primaries, curves)};
  cmsFreeToneCurve(curve);
  if (!p.h) return {};
  Describe(p.h, description);
  return SaveProfile(p.h);
}

}  // namespace

std::string IccDescription(const Bytes& icc) {
  if (icc.empty()) return "";
  ProfileHandle p{cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()))};
  if (!p.h) return "";
  char text[512] = {};
  cmsUInt32Number n = cmsGetProfileInfoASCII(p.h, cmsInfoDescription, "en", "US", text, sizeof text);
  if (n == 0) return "";
  std::string s(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

Bytes SRGBProfileBytes() {
  ProfileHandle p{cmsCreate_sRGBProfile()};
  if (!p.h) return {};
  Describe(p.h, "sRGB IEC61966-2.1");
  return SaveProfile(p.h);
}

Bytes GrayProfileBytes() {
  // Grey with the sRGB tone curve, so that grey and RGB documents of the same
  // numbers look alike.
  cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  ProfileHandle p{cmsCreateGrayProfile(cmsD50_xyY(), curve)};
  cmsFreeToneCurve(curve);
  if (!p.h) return {};
  Describe(p.h, "Gray Gamma sRGB");
  return SaveProfile(p.h);
}

Bytes NamedRGBProfile(const std::string& name) {
  if (name.empty() || name.rfind("sRGB", 0) == 0) return SRGBProfileBytes();
  if (name == "Adobe RGB (1998)")
    return GammaRGB("Adobe RGB (1998)", 563.0 / 256.0,
                    {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}});
  if (name == "Apple RGB")
    return GammaRGB("Apple RGB", 1.8, {{0.625, 0.34, 1.0}, {0.28, 0.595, 1.0}, {0.155, 0.07, 1.0}});
  // A profile file named by its path.
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return {};
  const Bytes bytes = ReadRegularFile(name, kMaxProfileBytes, "Read the profile");
  ProfileHandle p{cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))};
  if (!p.h || cmsGetColorSpace(p.h) != cmsSigRgbData) return {};
  return bytes;
}

}  // namespace tessela::hostapp
