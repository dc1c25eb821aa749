#include <lcms2.h>

#include <cstring>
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

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The colour space a profile must describe for an image of the mode (0: none fits).
cmsColorSpaceSignature SpaceOf(ColorMode mode) {
  switch (mode) {
    case ColorMode::RGB: return cmsSigRgbData;
    case ColorMode::Grayscale: return cmsSigGrayData;
    case ColorMode::CMYK: return cmsSigCmykData;
    case ColorMode::Lab: return cmsSigLabData;
    default: return cmsColorSpaceSignature(0);
  }
}

// The structure PNG writers and colour engines rely on: the declared length, the
// tag table inside the profile, a device class an image can carry.
std::string StructureProblem(const Bytes& icc) {
  constexpr size_t kHeader = 128;
  if (icc.size() < kHeader + 4) return "it is shorter than a profile header";
  if (BigEndian32(icc.data()) != icc.size()) return "its declared length differs from its size";
  if (std::memcmp(icc.data() + 36, "acsp", 4) != 0) return "it lacks the profile signature";
  const uint32_t tags = BigEndian32(icc.data() + kHeader);
  if (tags > (icc.size() - kHeader - 4) / 12) return "its tag table runs past its end";
  for (uint32_t i = 0; i < tags; ++i) {
    const uint8_t* entry = icc.data() + kHeader + 4 + 12 * i;
    const uint64_t offset = BigEndian32(entry + 4), length = BigEndian32(entry + 8);
    if (offset + length > icc.size()) return "a tag lies outside the profile";
    // The colour engine reserves a text tag's entries from its count before it looks
    // at the tag's length: a few bytes could otherwise claim hundreds of megabytes.
    if (length >= 16 && std::memcmp(icc.data() + offset, "mluc", 4) == 0) {
      const uint64_t count = BigEndian32(icc.data() + offset + 8), record = BigEndian32(icc.data() + offset + 12);
      if (record != 12 || 16 + count * record > length) return "a text tag claims more entries than it holds";
    }
  }
  static constexpr const char* kImageClasses[] = {"scnr", "mntr", "prtr", "spac"};
  bool imageClass = false;
  for (const char* c : kImageClasses) imageClass = imageClass || std::memcmp(icc.data() + 12, c, 4) == 0;
  if (!imageClass) return "it is not a profile of an input, display, output or colour space";
  return {};
}

}  // namespace

std::string IccProblem(const Bytes& icc, ColorMode mode) {
  std::string problem = StructureProblem(icc);
  if (!problem.empty()) return problem;
  ProfileHandle p{cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()))};
  if (!p.h) return "the colour engine cannot read it";
  // Plain numbers: a profile may name a space lcms's enumeration has no value for.
  const cmsUInt32Number pcs = cmsGetPCS(p.h);
  if (pcs != cmsSigXYZData && pcs != cmsSigLabData) return "its connection space is neither XYZ nor Lab";
  const cmsUInt32Number space = SpaceOf(mode);
  if (space == 0 || cmsGetColorSpace(p.h) != space)
    return std::string("it does not describe ") + ModeName(mode) + " colour";
  return {};
}

std::string IccDescription(const Bytes& icc) {
  if (icc.empty() || !StructureProblem(icc).empty()) return "";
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
