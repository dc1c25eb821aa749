// Varnex's own two about pictures (504 x 216, 8-bit palette BMP files), drawn at
// build time by tools/aboutpics and shown when the user asks for the About box
// from the main dialog.
#pragma once

#include <cstddef>

namespace varnex {

extern const unsigned char kAboutPicture[];
extern const std::size_t kAboutPictureSize;
extern const unsigned char kAboutAlternatePicture[];
extern const std::size_t kAboutAlternatePictureSize;

}  // namespace varnex
