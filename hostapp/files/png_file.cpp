// PNG through libpng. libpng reports errors by longjmp, so everything that runs
// between setjmp and a possible longjmp lives in a context object owned by the
// caller, and no C++ object with a destructor is made on that stretch.
#include <png.h>

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs.h"
#include "exif.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

struct PngContext {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  bool writing = false;
  // Largest single buffer libpng may take while reading (see ReadPng).
  png_alloc_size_t allocationLimit = 0;
  char error[256] = {};
  ~PngContext() {
    if (writing)
      png_destroy_write_struct(&png, &info);
    else
      png_destroy_read_struct(&png, &info, &endInfo);
  }
};

void OnError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->error, sizeof ctx->error, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng's allocations while reading, refused above the context's limit: libpng then
// skips a metadata chunk (with a warning) or stops with "out of memory".
png_voidp LimitedMalloc(png_structp png, png_alloc_size_t size) {
  const auto* ctx = static_cast<const PngContext*>(png_get_mem_ptr(png));
  if (ctx != nullptr && ctx->allocationLimit != 0 && size > ctx->allocationLimit) return nullptr;
  return std::malloc(size);
}
void PlainFree(png_structp, png_voidp p) { std::free(p); }

// Metadata that may sit before or after the pixels.
void ReadMetadata(png_structp png, png_infop info, FlatImage& img) {
  png_uint_32 xppu = 0, yppu = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER && xppu > 0)
    img.resolution = PpiFromPpm(xppu);
  png_charp iccName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (img.icc.empty() && png_get_iCCP(png, info, &iccName, &compression, &profile, &length) && length > 0)
    img.icc.assign(profile, profile + length);
#ifdef PNG_eXIf_SUPPORTED
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (img.exif.empty() && png_get_eXIf_1(png, info, &exifLength, &exif) && exifLength > 0)
    img.exif.assign(exif, exif + exifLength);
#endif
  png_textp text = nullptr;
  int count = 0;
  if (img.exif.empty() && png_get_text(png, info, &text, &count) > 0) {
    for (int i = 0; i < count; ++i) {
      std::string key = text[i].key ? text[i].key : "";
      if (key == "Raw profile type exif" || key == "Raw profile type APP1") {
        Bytes decoded = DecodeRawProfile(text[i].text ? text[i].text : "", text[i].text_length);
        if (!decoded.empty()) img.exif = ExifFromApp1(decoded);
        if (!img.exif.empty()) break;
      }
    }
  }
}

// The setjmp stretch of reading. Returns false on a libpng error.
bool ReadCore(PngContext* ctx, FILE* file, const std::string* path, FlatImage* img) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  png_init_io(png, file);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_swap(png);  // native order; the host's samples are native
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  const int outColor = png_get_color_type(png, info);
  img->hasAlpha = (outColor & PNG_COLOR_MASK_ALPHA) != 0;
  img->mode = (outColor & PNG_COLOR_MASK_COLOR) ? ColorMode::RGB : ColorMode::Grayscale;
  // Throws (outside libpng) when the image is too large; the caller's guard cleans up.
  img->pixels = AllocateRaster(*path, static_cast<int>(width), static_cast<int>(height), channels, depth);
  if (img->pixels.rowBytes() != png_get_rowbytes(png, info)) {
    std::snprintf(ctx->error, sizeof ctx->error, "unexpected row layout");
    return false;
  }
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, img->pixels.row(static_cast<int>(y)), nullptr);
  if (depth == 16)
    for (png_uint_32 y = 0; y < height; ++y)
      FileRowToHost16(img->pixels.row16(static_cast<int>(y)), static_cast<size_t>(width) * channels);

  ReadMetadata(png, info, *img);
  png_read_end(png, ctx->endInfo);
  ReadMetadata(png, ctx->endInfo, *img);
  png_uint_32 srgbIntent = 0;
  int intent = 0;
  if (img->icc.empty() && png_get_sRGB(png, info, &intent)) srgbIntent = 1;
  if (srgbIntent) img->icc = SRGBProfileBytes();
  return true;
}

bool WriteCore(PngContext* ctx, FILE* file, const Raster* pixels, ColorMode mode,
               double resolution, const IccProfile* profile, const Bytes* exif,
               std::vector<uint16_t>* row16) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  png_init_io(png, file);
  const int cc = ColorChannelCount(mode);
  const bool alpha = pixels->channels() > cc;
  int colorType = mode == ColorMode::RGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  if (alpha) colorType |= PNG_COLOR_MASK_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels->width()),
               static_cast<png_uint_32>(pixels->height()), pixels->depth(), colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_uint_32 ppm = PpmFromPpi(resolution);
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  if (!profile->empty()) {
    // The chunk's name: printable Latin-1, 1 to 79 characters.
    char name[80] = {};
    size_t n = 0;
    for (char c : profile->name)
      if (n < 79 && static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) name[n++] = c;
    if (n == 0) std::strcpy(name, "ICC profile");
    png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, profile->bytes->data(),
                 static_cast<png_uint_32>(profile->bytes->size()));
  }
#ifdef PNG_eXIf_SUPPORTED
  if (exif && !exif->empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif->size()), const_cast<png_bytep>(exif->data()));
#endif
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  if (pixels->depth() == 16) {
    png_set_swap(png);
    const size_t samples = static_cast<size_t>(pixels->width()) * pixels->channels();
    for (int y = 0; y < pixels->height(); ++y) {
      HostRowToFile16(pixels->row16(y), row16->data(), samples);
      png_write_row(png, reinterpret_cast<png_const_bytep>(row16->data()));
    }
  } else {
    for (int y = 0; y < pixels->height(); ++y) png_write_row(png, pixels->row(y));
  }
  png_write_end(png, info);
  return true;
}


// The size announced in the header, checked before libpng reads anything else, so
// that an image too large for memory is refused as such even when the rest of
// the file is missing.
void CheckHeaderSize(FILE* file, const std::string& path) {
  uint8_t h[26];
  const size_t n = std::fread(h, 1, sizeof h, file);
  std::rewind(file);
  if (n < sizeof h || std::memcmp(h + 12, "IHDR", 4) != 0) return;  // libpng reports it
  auto u32 = [&](int at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3]; };
  const int bitDepth = h[24], colorType = h[25];
  int channels = 1;
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE) channels = 3;
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  CheckImageSize(path, u32(16), u32(20), channels, bitDepth == 16 ? 16 : 8);
}

}  // namespace

FlatImage ReadPng(FILE* file, const std::string& path) {
  CheckHeaderSize(file, path);
  // A chunk's length field is the file's word: a few hundred bytes claiming 2 GB of
  // EXIF made libpng reserve 2 GB before finding that the file ends. Raw chunk data
  // cannot exceed the file, and libpng's other buffers (rows, inflated profiles and
  // texts) stay far below 64 MB for any image the document limits admit.
  struct stat st {};
  const png_alloc_size_t fileBytes =
      ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? static_cast<png_alloc_size_t>(st.st_size) : 0;
  PngContext ctx;
  ctx.allocationLimit = std::max<png_alloc_size_t>(fileBytes, png_alloc_size_t{64} << 20);
  ctx.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning, &ctx, LimitedMalloc,
                                     PlainFree);
  if (!ctx.png) FileFailure(kMemFullErr, "Open", path, "not enough memory");
  ctx.info = png_create_info_struct(ctx.png);
  ctx.endInfo = png_create_info_struct(ctx.png);
  if (!ctx.info || !ctx.endInfo) FileFailure(kMemFullErr, "Open", path, "not enough memory");
  FlatImage img;
  if (!ReadCore(&ctx, file, &path, &img)) {
    std::string why = ctx.error;
    if (std::feof(file) || why.find("Read Error") != std::string::npos ||
        why.find("Not enough image data") != std::string::npos)
      FileFailure(kFileEndErr, "Open", path, "the PNG file is truncated (" + why + ")");
    FileFailure(kFileFormatErr, "Open", path, "the PNG file is damaged (" + why + ")");
  }
  return img;
}

void WritePng(FILE* file, const std::string& path, const Raster& pixels, ColorMode mode,
              double resolution, const IccProfile& profile, const SharedBytes& exif) {
  PngContext ctx;
  ctx.writing = true;
  ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
  if (!ctx.png) FileFailure(kMemFullErr, "Save", path, "not enough memory");
  ctx.info = png_create_info_struct(ctx.png);
  if (!ctx.info) FileFailure(kMemFullErr, "Save", path, "not enough memory");
  std::vector<uint16_t> row16(pixels.depth() == 16 ? static_cast<size_t>(pixels.width()) * pixels.channels() : 0);
  if (!WriteCore(&ctx, file, &pixels, mode, resolution, &profile, exif.get(), &row16))
    FileFailure(kFileIOErr, "Save", path, std::string("writing the PNG file failed (") + ctx.error + ")");
}

}  // namespace tessela::hostapp
