// JPEG through libjpeg. Errors arrive by longjmp, so the setjmp stretch works only
// on a context owned by the caller. Scan data that ends early or does not decode
// is only a warning in libjpeg, which then invents the rest of the picture; here
// such a warning ends the reading at once, before more rows are written.
#include <sys/stat.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "codecs.h"
#include "metadata.h"
#include "psd_resources.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;  // the data ended before the image did
  bool corrupt;    // the data did not decode
};

// The warnings after which the pixels are no longer the file's; the others (an
// unknown JFIF revision or colour transform, stray bytes between segments, a bad
// ICC marker that the profile check handles) leave the picture intact.
constexpr int kEndedEarly[] = {JWRN_JPEG_EOF, JWRN_HIT_MARKER};
constexpr int kUndecodable[] = {JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC,
                                JWRN_NOT_SEQUENTIAL, JWRN_BOGUS_PROGRESSION};

bool Listed(const int* begin, const int* end, int code) { return std::find(begin, end, code) != end; }

void OnErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  err->truncated = Listed(std::begin(kEndedEarly), std::end(kEndedEarly), code);
  err->corrupt = Listed(std::begin(kUndecodable), std::end(kUndecodable), code);
  if (!err->truncated && !err->corrupt) return;
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

struct DecompressContext {
  jpeg_decompress_struct d{};
  ErrorManager err{};
  bool created = false;
  ~DecompressContext() {
    if (created) jpeg_destroy_decompress(&d);
  }
};

struct CompressContext {
  jpeg_compress_struct c{};
  ErrorManager err{};
  bool created = false;
  ~CompressContext() {
    if (created) jpeg_destroy_compress(&c);
  }
};

// The IPTC records among Photoshop image resources, as JPEG's APP13 segment holds them.
Bytes IptcResource(const uint8_t* data, size_t size) {
  for (auto& r : ParseImageResources(Bytes(data, data + size)))
    if (r.id == kResourceIptc) return std::move(r.data);
  return {};
}

// Huffman-coded data spends at least one bit on every block of the scanned
// components: the first scan of a progressive file codes each block's DC value,
// a sequential scan each block's DC value and end of block. The component with
// the fewest blocks has one per 64 x 16 pixels (sampling factors reach 4 x 4), so
// a file of n bytes holds at most 8192 n pixels. A header claiming more describes
// data that is not there; its rows would be invented. Arithmetic coding can pack
// blocks below a bit, so there the decoder's own end-of-data warning has to do.
void CheckClaimAgainstData(const jpeg_decompress_struct& d, FILE* file, const std::string& path) {
  constexpr uint64_t kPixelsPerByte = 8 * 64 * 16;
  struct stat st{};
  if (d.arith_code || ::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const uint64_t pixels = uint64_t(d.image_width) * d.image_height;
  if (pixels / kPixelsPerByte > static_cast<uint64_t>(st.st_size))
    FileFailure(kFileEndErr, "Open", path,
                "the JPEG file claims " + std::to_string(d.image_width) + " x " + std::to_string(d.image_height) +
                    " pixels, more than its " + std::to_string(st.st_size) + " bytes can hold; its image data ends early");
}

bool ReadCore(DecompressContext* ctx, FILE* file, const std::string* path, FlatImage* img) {
  if (setjmp(ctx->err.jump)) return false;
  jpeg_decompress_struct* d = &ctx->d;
  jpeg_create_decompress(d);
  ctx->created = true;
  jpeg_stdio_src(d, file);
  jpeg_save_markers(d, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(d, JPEG_APP0 + 2, 0xFFFF);
  jpeg_save_markers(d, JPEG_APP0 + 13, 0xFFFF);
  jpeg_read_header(d, TRUE);
  CheckClaimAgainstData(*d, file, *path);

  bool invertInks = false;
  switch (d->jpeg_color_space) {
    case JCS_GRAYSCALE:
      d->out_color_space = JCS_GRAYSCALE;
      img->mode = ColorMode::Grayscale;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d->out_color_space = JCS_CMYK;
      img->mode = ColorMode::CMYK;
      invertInks = d->saw_Adobe_marker;  // Adobe writes CMYK JPEGs inverted
      break;
    default:
      d->out_color_space = JCS_RGB;
      img->mode = ColorMode::RGB;
      break;
  }
  jpeg_start_decompress(d);
  const int channels = d->output_components;
  img->pixels = AllocateRaster(*path, static_cast<int>(d->output_width), static_cast<int>(d->output_height),
                               channels, 8);
  while (d->output_scanline < d->output_height) {
    JSAMPROW row = img->pixels.row(static_cast<int>(d->output_scanline));
    jpeg_read_scanlines(d, &row, 1);
  }
  if (invertInks)
    for (int y = 0; y < img->pixels.height(); ++y) {
      uint8_t* p = img->pixels.row(y);
      for (size_t i = 0; i < img->pixels.rowBytes(); ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    }

  for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next) {
    const size_t n = m->data_length;
    if (m->marker == JPEG_APP0 + 1 && n > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0 && img->exif.empty())
      img->exif.assign(m->data + 6, m->data + n);
    else if (m->marker == JPEG_APP0 + 1 && n > sizeof kXmpSignature &&
             std::memcmp(m->data, kXmpSignature, sizeof kXmpSignature) == 0 && img->xmp.empty())
      img->xmp.assign(m->data + sizeof kXmpSignature, m->data + n);
    else if (m->marker == JPEG_APP0 + 13 && n > sizeof kPhotoshopSignature &&
             std::memcmp(m->data, kPhotoshopSignature, sizeof kPhotoshopSignature) == 0 && img->iptc.empty())
      img->iptc = IptcResource(m->data + sizeof kPhotoshopSignature, n - sizeof kPhotoshopSignature);
  }
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(d, &icc, &iccLength) && icc) {
    img->icc.assign(icc, icc + iccLength);
    std::free(icc);
  }
  if (d->saw_JFIF_marker && d->X_density > 0 && (d->density_unit == 1 || d->density_unit == 2))
    img->resolution = d->density_unit == 2 ? d->X_density * 2.54 : d->X_density;
  else if (double r = img->exif.empty() ? 0 : ReadExif(img->exif).resolution; r > 0)
    img->resolution = r;
  jpeg_finish_decompress(d);
  return true;
}

bool WriteCore(CompressContext* ctx, FILE* file, const Raster* pixels, ColorMode mode,
               double resolution, const IccProfile* profile, const std::vector<Bytes>* segments, int quality,
               std::vector<uint8_t>* row8) {
  if (setjmp(ctx->err.jump)) return false;
  jpeg_compress_struct* c = &ctx->c;
  jpeg_create_compress(c);
  ctx->created = true;
  jpeg_stdio_dest(c, file);
  const int cc = ColorChannelCount(mode);
  c->image_width = static_cast<JDIMENSION>(pixels->width());
  c->image_height = static_cast<JDIMENSION>(pixels->height());
  c->input_components = cc;
  c->in_color_space = mode == ColorMode::RGB ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  c->write_JFIF_header = TRUE;
  c->density_unit = 1;
  double ppi = resolution < 1 ? 1 : (resolution > 65535 ? 65535 : resolution);
  c->X_density = c->Y_density = static_cast<UINT16>(ppi + 0.5);
  jpeg_start_compress(c, TRUE);
  // EXIF, XMP (both APP1) and IPTC (APP13), in that order; the marker is the first byte.
  for (const Bytes& segment : *segments)
    jpeg_write_marker(c, segment[0], segment.data() + 1, static_cast<unsigned>(segment.size() - 1));
  if (!profile->empty())
    jpeg_write_icc_profile(c, profile->bytes->data(), static_cast<unsigned>(profile->bytes->size()));
  const int ch = pixels->channels();
  const size_t n = static_cast<size_t>(pixels->width());
  while (c->next_scanline < c->image_height) {
    const int y = static_cast<int>(c->next_scanline);
    uint8_t* out = row8->data();
    if (pixels->depth() == 16) {
      const uint16_t* in = pixels->row16(y);
      for (size_t x = 0; x < n; ++x)
        for (int k = 0; k < cc; ++k) out[x * cc + k] = static_cast<uint8_t>((in[x * ch + k] * 255u + 16384u) >> 15);
    } else {
      const uint8_t* in = pixels->row(y);
      for (size_t x = 0; x < n; ++x)
        for (int k = 0; k < cc; ++k) out[x * cc + k] = in[x * ch + k];
    }
    JSAMPROW row = out;
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace

FlatImage ReadJpeg(FILE* file, const std::string& path) {
  DecompressContext ctx;
  ctx.d.err = jpeg_std_error(&ctx.err.pub);
  ctx.err.pub.error_exit = OnErrorExit;
  ctx.err.pub.emit_message = OnMessage;
  FlatImage img;
  if (!ReadCore(&ctx, file, &path, &img)) {
    const std::string why = ctx.err.message;
    if (ctx.err.truncated || std::feof(file))
      FileFailure(kFileEndErr, "Open", path, "the JPEG file's image data ends early (" + why + ")");
    FileFailure(kFileFormatErr, "Open", path, "the JPEG file is damaged (" + why + ")");
  }
  return img;
}

void WriteJpeg(FILE* file, const std::string& path, const Raster& pixels, ColorMode mode,
               double resolution, const IccProfile& profile, const Metadata& metadata,
               int quality) {
  if (mode != ColorMode::RGB && mode != ColorMode::Grayscale)
    FileFailure(kNotAvailableErr, "Save", path, "JPEG files hold only RGB or grayscale images");
  CompressContext ctx;
  ctx.c.err = jpeg_std_error(&ctx.err.pub);
  ctx.err.pub.error_exit = OnErrorExit;
  ctx.err.pub.emit_message = OnMessage;
  std::vector<uint8_t> row8(static_cast<size_t>(pixels.width()) * ColorChannelCount(mode));
  // A segment holds at most 65533 bytes; larger blocks do not fit a JPEG file, and
  // the user is told what the saved file lacks.
  std::vector<Bytes> segments;
  auto add = [&](int marker, const void* signature, size_t signatureBytes, const Bytes& body, const char* what) {
    if (body.empty()) return;
    if (signatureBytes + body.size() > 65533) {
      SaveWarning(path, std::string("the ") + what + " (" + std::to_string((body.size() + 1023) / 1024) +
                            " KB) is left out: a JPEG file holds at most " +
                            std::to_string(65533 - signatureBytes) + " bytes of it");
      return;
    }
    Bytes segment(1 + signatureBytes + body.size());
    segment[0] = static_cast<uint8_t>(marker);
    std::memcpy(segment.data() + 1, signature, signatureBytes);
    std::memcpy(segment.data() + 1 + signatureBytes, body.data(), body.size());
    segments.push_back(std::move(segment));
  };
  if (metadata.exif) add(JPEG_APP0 + 1, "Exif\0\0", 6, *metadata.exif, "EXIF data");
  if (metadata.xmp) add(JPEG_APP0 + 1, kXmpSignature, sizeof kXmpSignature, *metadata.xmp, "XMP data");
  if (metadata.iptc && !metadata.iptc->empty()) {
    Bytes resources;
    AppendImageResource(resources, kResourceIptc, *metadata.iptc);
    add(JPEG_APP0 + 13, kPhotoshopSignature, sizeof kPhotoshopSignature, resources, "IPTC data");
  }
  const int q = quality < 0 ? 0 : (quality > 12 ? 12 : quality);
  if (!WriteCore(&ctx, file, &pixels, mode, resolution, &profile, &segments, 50 + q * 4, &row8))
    FileFailure(kFileIOErr, "Save", path, std::string("writing the JPEG file failed (") + ctx.err.message + ")");
}

}  // namespace tessela::hostapp
