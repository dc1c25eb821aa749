// Image resource blocks ("8BIM", identifier, name, data) as Photoshop documents
// and the Photoshop tag of TIFF files carry them.
#pragma once

#include <cstdint>
#include <vector>

#include "tessela/hostapp/document.h"

namespace tessela::hostapp {

inline constexpr uint16_t kResourceResolution = 1005;
inline constexpr uint16_t kResourceAlphaNames = 1006;
inline constexpr uint16_t kResourceTargetLayer = 1024;
inline constexpr uint16_t kResourceIcc = 1039;
inline constexpr uint16_t kResourceExif = 1058;
inline constexpr uint16_t kResourceAlphaIds = 1053;
inline constexpr uint16_t kResourceIptc = 1028;
inline constexpr uint16_t kResourceXmp = 1060;

struct ImageResource {
  uint16_t id = 0;
  Bytes data;
};

// The blocks of a resource section; a damaged block ends the list.
std::vector<ImageResource> ParseImageResources(const Bytes& section);
void AppendImageResource(Bytes& section, uint16_t id, const Bytes& data);

}  // namespace tessela::hostapp
