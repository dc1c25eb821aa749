// The About box: a picture that closes the box when clicked, above the list of
// module identities ("name (version)", one line per module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "ui/dialog_base.h"

namespace varnex {

struct RunContext;

// The decoded lines of one module's identity block.
using ModuleIdentity = std::vector<std::string>;

class AboutDlg : public wxPSDialog {
 public:
  static constexpr int kDialogId = 10000;
  static constexpr int kListId = 10001;

  AboutDlg(wxWindow* parent, const uint8_t* picture, std::size_t length,
           const std::vector<ModuleIdentity>& identities);
};

// The list line of one identity: line 0, then line 11 (the version) in parentheses
// when the block has one.
std::string IdentityLabel(const ModuleIdentity& identity);

// The identity lines of a block received in full (length known); a block that does
// not decode gives none.
ModuleIdentity DecodeIdentity(const std::vector<uint8_t>& block);

// The picture bytes as a bitmap: BMP or PNG data of a sensible size only; anything
// else gives an invalid bitmap, without a message.
wxBitmap DecodePicture(const uint8_t* bytes, std::size_t length);

}  // namespace varnex
