// The open documents of the host, front to back (the first is the active one, as
// the user sees the frontmost window), and what the application keeps beside
// them: the clipboard, the foreground and background colours, the current tool.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessela/hostapp/document.h"

namespace tessela::hostapp {

// Pixels copied with copy merged: colour channels plus transparency, or colour
// channels alone when every pixel copied is opaque.
struct Clipboard {
  SharedRaster pixels;  // null when empty
  ColorMode mode = ColorMode::RGB;
  double resolution = 72.0;
  IccProfile profile;
  int left = 0, top = 0;  // where they came from in their document
  bool empty() const { return pixels == nullptr; }
};

struct RGBColor {
  double r = 0, g = 0, b = 0;  // 0..255
};

class DocumentSet {
 public:
  DocumentSet();
  ~DocumentSet();

  // The front document, or null when none is open.
  Document* Active();
  const std::vector<std::unique_ptr<Document>>& All() const { return docs_; }
  size_t Count() const { return docs_.size(); }

  // Takes a document in front of the others and returns it.
  Document& Add(std::unique_ptr<Document> document);
  uint32_t NewDocumentId() { return nextId_++; }
  // Closes the document; the next one in front becomes active.
  void Close(uint32_t id);
  void Activate(uint32_t id);

  Document* FindById(uint32_t id);
  Document* FindByIndex(int index);  // 1-based, front to back
  Document* FindByTitle(const std::string& title);
  int IndexOf(const Document& document) const;  // 1-based; 0 when not here

  Clipboard& clipboard() { return clipboard_; }
  RGBColor& foreground() { return foreground_; }
  RGBColor& background() { return background_; }
  TypeID& currentTool() { return tool_; }
  // The three colour-settings prompts (mismatch opening, mismatch pasting,
  // missing profile) of each named preset seen, so that applying a preset by name
  // brings its prompts back.
  std::map<std::string, std::array<bool, 3>>& colorPresets() { return colorPresets_; }

 private:
  std::vector<std::unique_ptr<Document>> docs_;
  uint32_t nextId_ = 1000;  // documents never share an identifier with an index
  Clipboard clipboard_;
  RGBColor foreground_{0, 0, 0};
  RGBColor background_{255, 255, 255};
  TypeID tool_ = 0x4D766554;  // 'MvTl' move tool
  std::map<std::string, std::array<bool, 3>> colorPresets_;
};

}  // namespace tessela::hostapp
