// What the hidden "Varnex Preview" filter and the plug-ins that ask it agree on:
// its event (the string ID of its property list), the request's command numbers and
// keys, and the registry entries it answers in. Automation plug-ins cannot read
// pixels themselves; they play this event and collect the reply from the registry.
#pragma once

#include <cstdint>

namespace tessela::protocol::preview_helper {

inline constexpr const char kEvent[] = "788F5A74-B008-4992-839A-4818417D2B2D";

// Request: "command" picks what is answered; a pixel fetch names its rectangle.
inline constexpr const char kCommandKey[] = "command";
inline constexpr int32_t kSizeQuery = 0;
inline constexpr int32_t kPixelFetch = 1;
inline constexpr int32_t kMeanLevel = 2;
inline constexpr const char kOffsetXKey[] = "imageOffsetX";
inline constexpr const char kOffsetYKey[] = "imageOffsetY";
inline constexpr const char kWidthKey[] = "imageWidth";
inline constexpr const char kHeightKey[] = "imageHeight";

// Replies: the size and pixel answers go to one registry entry, the mean to another.
inline constexpr const char kImageReply[] = "imageData";
inline constexpr const char kMeanReply[] = "histogramData";
inline constexpr const char kDepthKey[] = "imageDepth";
inline constexpr const char kRowBytesKey[] = "imageRowBytes";
inline constexpr const char kPlanesKey[] = "imagePlanes";
inline constexpr const char kDataKey[] = "imageData";
inline constexpr const char kMeanKey[] = "mean";

}  // namespace tessela::protocol::preview_helper
