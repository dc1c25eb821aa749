// Lays out images in a grid, each scaled to fit its cell and labelled under it, and
// writes the sheet as one image file (PNG, TIFF or JPEG by the name's extension).
//
//   tessela-contactsheet OUT [--columns N] [--cell PIXELS] LABEL IMAGE [LABEL IMAGE ...]
//
// Images are read with the host's own readers (grayscale ones are shown grey on the
// colour sheet; 16-bit ones are reduced to 8 bits). Labels are drawn in capitals.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "block_font.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace {

namespace hostapp = tessela::hostapp;

constexpr int kMargin = 8;
constexpr int kLabelHeight = 14;  // one line of the 7-dot font at scale 1, with room

struct Sheet {
  hostapp::DocState state;
  hostapp::Raster* pixels = nullptr;
};

Sheet MakeSheet(int width, int height) {
  Sheet sheet;
  sheet.state.width = width;
  sheet.state.height = height;
  sheet.state.mode = hostapp::ColorMode::RGB;
  const uint32_t white[3] = {250, 250, 250};
  sheet.state.layers.push_back(hostapp::MakeLayer(sheet.state, 1, "Background", true, white));
  sheet.pixels = &hostapp::Unshare(sheet.state.layers.back().pixels);
  return sheet;
}

// 8-bit sample c of the composite at (x, y), grey for one-channel images.
uint32_t Sample(const hostapp::Raster& r, int x, int y, int c) {
  const uint32_t v = r.at(x, y, r.channels() >= 3 ? c : 0);
  return r.depth() == 16 ? std::min<uint32_t>(255, v * 255 / 32768) : v;
}

// The image scaled to fit cell x cell*2/3 (box average), centred in its cell.
void DrawImage(Sheet& sheet, const hostapp::Raster& image, int left, int top, int cell) {
  const int boxH = cell * 2 / 3;
  const double scale = std::min(static_cast<double>(cell) / image.width(), static_cast<double>(boxH) / image.height());
  const int w = std::max(1, static_cast<int>(image.width() * scale)), h = std::max(1, static_cast<int>(image.height() * scale));
  const int x0 = left + (cell - w) / 2, y0 = top + (boxH - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx0 = x * image.width() / w, sx1 = std::max(sx0 + 1, (x + 1) * image.width() / w);
      const int sy0 = y * image.height() / h, sy1 = std::max(sy0 + 1, (y + 1) * image.height() / h);
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (int sy = sy0; sy < sy1; ++sy)
          for (int sx = sx0; sx < sx1; ++sx) sum += Sample(image, sx, sy, c);
        sheet.pixels->set(x0 + x, y0 + y, c, static_cast<uint32_t>(sum / ((sx1 - sx0) * (sy1 - sy0))));
      }
    }
}

// The label in capitals, centred under the cell and cut to the cell's width.
void DrawLabel(Sheet& sheet, std::string text, int left, int top, int cell) {
  const size_t fits = static_cast<size_t>(cell / 6);
  if (text.size() > fits) text = text.substr(0, fits - 2) + "..";
  const int x0 = left + (cell - static_cast<int>(text.size()) * 6 + 1) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const tessela::tools::Glyph* g = tessela::tools::FindGlyph(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    if (g == nullptr) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row][col] == '#')
          for (int c = 0; c < 3; ++c) sheet.pixels->set(x0 + static_cast<int>(i) * 6 + col, top + 3 + row, c, 40);
  }
}

int Usage() {
  std::fprintf(stderr, "usage: tessela-contactsheet OUT [--columns N] [--cell PIXELS] LABEL IMAGE [LABEL IMAGE ...]\n");
  return 2;
}

int Number(const char* option, const char* text, int low, int high) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) {
    std::fprintf(stderr, "tessela-contactsheet: %s must be a whole number from %d to %d, not \"%s\"\n", option, low,
                 high, text);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string out = argv[1];
  int columns = 4, cell = 240;
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--columns" || a == "--cell") && i + 1 < argc) {
      (a == "--columns" ? columns : cell) = a == "--columns" ? Number("--columns", argv[i + 1], 1, 16)
                                                              : Number("--cell", argv[i + 1], 48, 1024);
      ++i;
    } else if (i + 1 < argc) {
      items.push_back({a, argv[i + 1]});
      ++i;
    } else {
      return Usage();
    }
  }
  if (items.empty()) return Usage();
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  const int cellH = cell * 2 / 3 + kLabelHeight;
  try {
    Sheet sheet = MakeSheet(kMargin + columns * (cell + kMargin), kMargin + rows * (cellH + kMargin));
    for (size_t n = 0; n < items.size(); ++n) {
      const int left = kMargin + static_cast<int>(n % columns) * (cell + kMargin);
      const int top = kMargin + static_cast<int>(n / columns) * (cellH + kMargin);
      const hostapp::ImageContent image = hostapp::ReadImageFile(items[n].second);
      DrawImage(sheet, hostapp::CompositeImage(image.state, false), left, top, cell);
      DrawLabel(sheet, items[n].first, left, top + cell * 2 / 3, cell);
    }
    hostapp::WriteImageFile(out, sheet.state, nullptr, {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessela-contactsheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
