// The open document's picture for the main dialog's preview area, scaled to fit,
// read through the hidden preview helper (an automation plug-in cannot read pixels
// itself).
#pragma once

#include <wx/image.h>

namespace varnex {

// The current document's pixels scaled (nearest sample) to fit a box of side
// pixels, keeping the aspect; an invalid image when the helper gives no answer or
// an answer that does not fit what was asked.
wxImage FetchSourcePicture(int side);

}  // namespace varnex
