#include "ui/about_dialog.h"

#include <cstring>
#include <exception>

#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "engine/run_context.h"
#include "engine/run_log.h"
#include "modules/module_data.h"
#include "modules/module_stream.h"
#include "plugin/run_steps.h"
#include "tessela/frame.h"
#include "ui/about_pictures.h"

namespace varnex {

namespace {

// An about picture is a few hundred pixels wide; a header that claims more is not
// one, and decoding it would allocate for pixels the data does not hold.
constexpr uint32_t kMaxPictureSide = 4096;

uint32_t LittleEndian32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool SensibleSides(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// The picture's format from its first bytes, when it is one we decode and its
// header gives sensible sides.
wxBitmapType CheckedPictureType(const uint8_t* bytes, std::size_t length) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes == nullptr) return wxBITMAP_TYPE_INVALID;
  if (length >= 54 && bytes[0] == 'B' && bytes[1] == 'M' && LittleEndian32(bytes + 14) >= 40) {
    // BITMAPINFOHEADER: a negative height stores the rows top-down.
    const int32_t height = static_cast<int32_t>(LittleEndian32(bytes + 22));
    const uint32_t rows = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
    if (SensibleSides(LittleEndian32(bytes + 18), rows)) return wxBITMAP_TYPE_BMP;
  }
  if (length >= 24 && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0 &&
      std::memcmp(bytes + 12, "IHDR", 4) == 0 && SensibleSides(BigEndian32(bytes + 16), BigEndian32(bytes + 20)))
    return wxBITMAP_TYPE_PNG;
  return wxBITMAP_TYPE_INVALID;
}

ModuleIdentity ReadIdentity(const uint8_t* block, std::size_t limit) {
  ModuleIdentity lines;
  ModuleStream stream;
  if (block == nullptr || !stream.Open(block, kIdentityStart, limit)) return lines;
  while (std::optional<std::string> line = stream.ReadLine()) lines.push_back(std::move(*line));
  stream.Close();
  return lines;
}

// The module-data callback of the Info case: appends the answering module's
// identity. The module calls it from inside its own call, so nothing may escape.
void CollectIdentity(ModuleRecord* record) {
  try {
    if (record == nullptr || record->callbackData == nullptr) return;
    auto* identities = static_cast<std::vector<ModuleIdentity>*>(record->callbackData);
    identities->push_back(ReadIdentity(record->identity, ModuleStream::kUnbounded));
  } catch (const std::exception& e) {
    LogError("Reading a module's identity for the About box failed: %s", e.what());
  } catch (...) {
    LogError("Reading a module's identity for the About box failed.");
  }
}

std::vector<ModuleIdentity> InstalledModuleIdentities() {
  std::vector<ModuleIdentity> identities;
  // Acquired here, in Varnex's call, not first inside a module's.
  tessela::frame::Descriptors();
  tessela::frame::ActionControl();
  RequestOtherModules(&CollectIdentity, &identities, kNoModuleKind);
  return identities;
}

wxString FromBytes(const std::string& text) { return wxString(text.c_str(), wxConvISO8859_1); }

}  // namespace

std::string IdentityLabel(const ModuleIdentity& identity) {
  std::string label = identity.empty() ? std::string() : identity[0];
  if (identity.size() > 11) label += " (" + identity[11] + ")";
  return label;
}

ModuleIdentity DecodeIdentity(const std::vector<uint8_t>& block) {
  return ReadIdentity(block.data(), block.size());
}

wxBitmap DecodePicture(const uint8_t* bytes, std::size_t length) {
  const wxBitmapType type = CheckedPictureType(bytes, length);
  if (type == wxBITMAP_TYPE_INVALID) return wxBitmap();
  wxLogNull quiet;  // undecodable bytes leave the button without a picture
  if (wxImage::FindHandler(type) == nullptr) wxInitAllImageHandlers();
  wxMemoryInputStream stream(bytes, length);
  wxImage image;
  if (!image.LoadFile(stream, type) || !image.IsOk()) return wxBitmap();
  return wxBitmap(image);
}

AboutDlg::AboutDlg(wxWindow* parent, const uint8_t* picture, std::size_t length,
                   const std::vector<ModuleIdentity>& identities)
    : wxPSDialog() {
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  Create(parent, kDialogId, wxString(), wxDefaultPosition, wxSize(266, 184),
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");

  auto* column = new wxBoxSizer(wxVERTICAL);
  const wxBitmap bitmap = DecodePicture(picture, length);
  // The button's id ends the box like OK does.
  auto* button = new wxBitmapButton(this, wxID_OK, bitmap.IsOk() ? bitmap : wxBitmap(), wxDefaultPosition,
                                    wxDefaultSize, wxBORDER_NONE);
  column->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* list = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  for (const ModuleIdentity& identity : identities) list->Append(FromBytes(IdentityLabel(identity)));
  if (list->GetCount() > 0) list->SetSelection(0);
  row->Add(list, 0, wxALIGN_CENTER_VERTICAL);
  column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

  SetSizerAndFit(column);
  if (parent != nullptr)
    CentreOnParent();
  else
    CentreOnScreen();
}

SPErr ShowAbout(RunContext& context, wxWindow* parent) {
  // Read at this moment: Control held while the box is being built shows the other picture.
  const bool alternate = wxGetKeyState(WXK_CONTROL);
  const std::vector<ModuleIdentity> identities =
      context.HasIdentity() ? std::vector<ModuleIdentity>{DecodeIdentity(context.identity)}
                            : InstalledModuleIdentities();
  const std::vector<uint8_t>& sent = alternate ? context.aboutAltImage : context.aboutImage;
  const bool builtIn = context.aboutImage.empty() && context.aboutAltImage.empty();
  const uint8_t* picture = builtIn ? (alternate ? kAboutAlternatePicture : kAboutPicture) : sent.data();
  const std::size_t length = builtIn ? (alternate ? kAboutAlternatePictureSize : kAboutPictureSize) : sent.size();
  AboutDlg dialog(parent, picture, length, identities);
  dialog.ShowModal();
  return 0;
}

}  // namespace varnex
