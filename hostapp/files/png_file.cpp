// PNG through libpng. libpng reports errors by longjmp, so everything that runs
// between setjmp and a possible longjmp lives in a context object owned by the
// caller, and no C++ object with a destructor is made on that stretch.
#include <png.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs.h"
#include "metadata.h"
#include "pixels/pixel_internal.h"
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

// The international text chunk that holds an XMP packet.
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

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
  if (png_get_text(png, info, &text, &count) > 0) {
    for (int i = 0; i < count; ++i) {
      const std::string key = text[i].key ? text[i].key : "";
      const char* body = text[i].text ? text[i].text : "";
      // International text keeps its length apart from the Latin-1 kinds.
      const size_t length = text[i].compression >= PNG_ITXT_COMPRESSION_NONE ? text[i].itxt_length : text[i].text_length;
      if (img.exif.empty() && (key == "Raw profile type exif" || key == "Raw profile type APP1")) {
        Bytes decoded = DecodeRawProfile(body, length);
        if (!decoded.empty()) img.exif = ExifFromApp1(decoded);
      } else if (img.xmp.empty() && key == kXmpKeyword) {
        img.xmp.assign(body, body + length);
      } else if (img.xmp.empty() && key == "Raw profile type xmp") {
        img.xmp = DecodeRawProfile(body, length);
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

// The compressed image data, made apart from libpng so that bands of rows deflate
// on several threads: each band's rows are filtered (Paeth: the best single filter
// for photographs, and cheap when every row uses it) and deflated on their own, the
// bands joined in order into one zlib stream. Bands end on a byte boundary (a sync
// flush), so a reader sees one ordinary stream; the band count follows from the
// image alone, so the file does not depend on the machine.
struct Band {
  Bytes out;  // the first band begins with the zlib header, the last ends with the checksum
  uLong adler = 1;
  uLong length = 0;
  std::string error;
};

uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// The row as the file stores it: 16-bit samples on the file's scale, big-endian.
void FileRow(const Raster& pixels, int y, int channels, uint8_t* out) {
  FileRowSamples(pixels, y, channels, out);
  if (pixels.depth() == 8) return;
  auto* samples = reinterpret_cast<uint16_t*>(out);
  const size_t n = static_cast<size_t>(pixels.width()) * channels;
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint16_t>(samples[i] << 8 | samples[i] >> 8);
}

// `lead` bytes are left free at the start of the band's output.
void DeflateBand(const Raster& pixels, int channels, int y0, int y1, bool last, int level, size_t lead,
                 Band& band) {
  const int bpp = channels * pixels.bytesPerSample();
  const size_t n = static_cast<size_t>(pixels.width()) * bpp;
  Bytes prev(n, 0), cur(n), filtered(n + 1);
  if (y0 > 0) FileRow(pixels, y0 - 1, channels, prev.data());
  z_stream z{};
  // Run-length matching is zlib's fastest and, on Paeth residuals of photographs,
  // as small as its level 6; the higher levels pay off on drawings and screenshots.
  const int strategy = level == 1 ? Z_RLE : Z_DEFAULT_STRATEGY;
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
    band.error = "the compressor cannot start";
    return;
  }
  band.out.resize(lead + n * static_cast<size_t>(y1 - y0) / 4 + 65536);
  auto run = [&](int flush) {
    do {
      if (lead + z.total_out + 65536 > band.out.size()) band.out.resize(band.out.size() * 3 / 2 + 65536);
      z.next_out = band.out.data() + lead + z.total_out;
      z.avail_out = static_cast<uInt>(band.out.size() - lead - z.total_out);
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) return false;
    } while (z.avail_in > 0 || z.avail_out == 0);
    return true;
  };
  bool ok = true;
  for (int y = y0; y < y1 && ok; ++y) {
    FileRow(pixels, y, channels, cur.data());
    uint8_t* f = filtered.data();
    if (level == 0) {
      f[0] = PNG_FILTER_VALUE_NONE;
      std::memcpy(f + 1, cur.data(), n);
    } else {
      f[0] = PNG_FILTER_VALUE_PAETH;
      for (int i = 0; i < bpp && i < static_cast<int>(n); ++i) f[1 + i] = static_cast<uint8_t>(cur[i] - prev[i]);
      for (size_t i = bpp; i < n; ++i) f[1 + i] = static_cast<uint8_t>(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
    }
    band.adler = adler32(band.adler, f, static_cast<uInt>(n + 1));
    band.length += n + 1;
    z.next_in = f;
    z.avail_in = static_cast<uInt>(n + 1);
    ok = run(Z_NO_FLUSH);
    std::swap(prev, cur);
  }
  if (ok) {
    ok = run(last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last) ok = ok && z.avail_out != 0;
  }
  band.out.resize(lead + z.total_out);
  deflateEnd(&z);
  if (!ok) band.error = "the compressor failed";
}

// The zlib stream of the filtered rows, bands compressed side by side; written
// out in order, the bands are the stream.
std::vector<Band> CompressImage(const Raster& pixels, int channels, int level, std::string& error) {
  const int height = pixels.height();
  const size_t bandBytes = size_t(4) << 20;  // enough rows to keep the compressor's window busy
  const size_t rowBytes = static_cast<size_t>(pixels.width()) * channels * pixels.bytesPerSample();
  const int rowsPerBand = static_cast<int>(std::max<size_t>(16, bandBytes / std::max<size_t>(rowBytes, 1)));
  const int bands = std::max(1, (height + rowsPerBand - 1) / rowsPerBand);
  std::vector<Band> out(static_cast<size_t>(bands));
  pixel_detail::ParallelFor(bands, 1, [&](int b0, int b1) {
    for (int b = b0; b < b1; ++b) {
      const int y0 = static_cast<int>(int64_t(height) * b / bands), y1 = static_cast<int>(int64_t(height) * (b + 1) / bands);
      DeflateBand(pixels, channels, y0, y1, b == bands - 1, level, b == 0 ? 2 : 0, out[static_cast<size_t>(b)]);
    }
  });
  uLong adler = 1;
  for (const Band& b : out) {
    if (!b.error.empty()) {
      error = b.error;
      return {};
    }
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }
  // The zlib header: deflate with a 32 KB window, the level class, a check value.
  const uint8_t cmf = 0x78;
  const uint8_t levelClass = level <= 1 ? 0 : (level <= 5 ? 1 : (level == 6 ? 2 : 3));
  uint8_t flg = static_cast<uint8_t>(levelClass << 6);
  flg = static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  out.front().out[0] = cmf, out.front().out[1] = flg;
  for (int s = 24; s >= 0; s -= 8) out.back().out.push_back(static_cast<uint8_t>(adler >> s));
  return out;
}

bool WriteCore(PngContext* ctx, FILE* file, const Raster* pixels, int channels, ColorMode mode, double resolution,
               const IccProfile* profile, const SharedBytes* exifBlock, const std::string* xmp,
               const std::vector<Band>* idat) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  png_init_io(png, file);
  const int cc = ColorChannelCount(mode);
  const bool alpha = channels > cc;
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
  const SharedBytes& exif = *exifBlock;
#ifdef PNG_eXIf_SUPPORTED
  if (exif && !exif->empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif->size()), const_cast<png_bytep>(exif->data()));
#endif
  if (!xmp->empty()) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(kXmpKeyword);
    text.text = const_cast<png_charp>(xmp->c_str());
    text.lang = const_cast<png_charp>("");
    text.lang_key = const_cast<png_charp>("");
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  // The image data is already compressed: it goes out as chunks of its own.
  const size_t chunk = size_t(1) << 20;
  for (const Band& band : *idat)
    for (size_t at = 0; at < band.out.size(); at += chunk)
      png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), band.out.data() + at,
                      std::min(chunk, band.out.size() - at));
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_write_flush(png);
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

void WritePng(FILE* file, const std::string& path, const Raster& pixels, int channels, ColorMode mode,
              double resolution, const IccProfile& profile, const Metadata& metadata, int compression) {
  PngContext ctx;
  ctx.writing = true;
  ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
  if (!ctx.png) FileFailure(kMemFullErr, "Save", path, "not enough memory");
  ctx.info = png_create_info_struct(ctx.png);
  if (!ctx.info) FileFailure(kMemFullErr, "Save", path, "not enough memory");
  std::string error;
  const std::vector<Band> idat = CompressImage(pixels, channels, compression, error);
  if (!error.empty()) FileFailure(kFileIOErr, "Save", path, "writing the PNG file failed (" + error + ")");
  // An XMP packet is text without NULs; libpng measures it as a C string.
  std::string xmp = metadata.xmp ? std::string(metadata.xmp->begin(), metadata.xmp->end()) : std::string();
  xmp.resize(std::strlen(xmp.c_str()));
  if (!WriteCore(&ctx, file, &pixels, channels, mode, resolution, &profile, &metadata.exif, &xmp, &idat))
    FileFailure(kFileIOErr, "Save", path, std::string("writing the PNG file failed (") + ctx.error + ")");
}

}  // namespace tessela::hostapp
