// TIFF through libtiff. EXIF data travels in the file's Photoshop image resources
// (tag 34377, resource 1058), the place that keeps it byte for byte; files from
// cameras and other programs with a real Exif IFD are read as well. XMP has its own
// tag (700); IPTC records go into the image resources (1028), where they are also
// read from the tag of their own (33723) that other programs write.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codecs.h"
#include "metadata.h"
#include "psd_resources.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// First message libtiff raised on this thread for the current file. libtiff's handler gets no
// pointer to the caller's state, so the text is parked here; ReadTiff and WriteTiff clear it on
// entry and put it into their failure messages. Being thread-local, it keeps files handled on
// parallel threads from mixing up their errors.
thread_local std::string t_tiffError;

void OnTiffError(const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  // The first message names the cause; later ones tend to be consequences of it, so they are
  // dropped. Text longer than 511 characters was already cut by vsnprintf.
  if (t_tiffError.empty()) t_tiffError = buf;
}

// libtiff's handlers are global to the process, hence the once_flag: concurrent first calls wait
// until both are set. The null warning handler silences warnings, so they don't reach t_tiffError,
// where they would make a save fail.
void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
  });
}

// Closes the file on return and when an exception unwinds. TIFFClose also closes the descriptor
// beneath, so whoever closes by hand must null tif first, as WriteTiff does.
struct TiffHandle {
  TIFF* tif = nullptr;
  ~TiffHandle() {
    if (tif) TIFFClose(tif);
  }
};

// The EXIF data of a TIFF file's own Exif or GPS directory. The file is mapped, not
// read: its directories may sit after the pixels, and only they are touched.
Bytes ExifOfOwnDirectories(const std::string& path) {
  // A second descriptor, independent of the one libtiff holds. Failures here yield empty data
  // instead of an error: an image without its EXIF data still opens.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  Bytes exif;
  // Eight bytes are the size of a classic TIFF header; the test also keeps an empty file from
  // reaching mmap, which rejects a length of zero.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8) {
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      exif = ExifFromTiffFile(static_cast<const uint8_t*>(map), size);
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return exif;
}

// Ends a failed read. `what` continues the sentence "the TIFF file ...", as in "cannot be read".
// libtiff has no error codes, so truncation is recognised by case-sensitive pieces of its message;
// "truncat" matches both "truncated" and "truncation". In that case substr drops `what` and keeps
// the message in parentheses.
[[noreturn]] void ReadFailure(const std::string& path, const std::string& what) {
  std::string why = t_tiffError.empty() ? what : what + " (" + t_tiffError + ")";
  bool truncated = t_tiffError.find("Read error") != std::string::npos ||
                   t_tiffError.find("Cannot read") != std::string::npos ||
                   t_tiffError.find("truncat") != std::string::npos ||
                   t_tiffError.find("end of file") != std::string::npos ||
                   t_tiffError.find("Seek error") != std::string::npos;
  FileFailure(truncated ? kFileEndErr : kFileFormatErr, "Open", path,
              truncated ? "the TIFF file is truncated " + why.substr(what.size())
                        : "the TIFF file " + why);
}

// Copies the first `keep` of `spp` interleaved samples of n pixels into dst.
template <typename T>
void PickSamples(const T* src, int spp, T* dst, int keep, int n) {
  // Needs keep <= spp. With equal counts the row is one block; otherwise the samples past `keep`
  // are skipped in each pixel. With spp 5 and keep 4, pixel 2 goes from src[10..13] to dst[8..11].
  if (spp == keep) {
    std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(n) * keep);
    return;
  }
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < keep; ++c) dst[x * keep + c] = src[x * spp + c];
}

// Grey stored with white as zero, and colours stored premultiplied by their
// transparency, turned into what layers hold; `full` is the top of the raster's scale.
template <typename T>
void HostSamples(T* row, int width, int channels, bool invert, bool associated, uint32_t full) {
  // Inverts just the first sample of a pixel: ReadTiff sets `invert` for grey images alone, and a
  // transparency sample behind the grey must keep its value. On a scale of 255, 0 becomes 255 and
  // 200 becomes 55.
  if (invert)
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x) * channels] = static_cast<T>(full - row[static_cast<size_t>(x) * channels]);
  // From here on the last channel is the transparency; ReadTiff sets `associated` together with
  // hasAlpha, so that channel exists.
  if (!associated) return;
  const int cc = channels - 1;
  for (int x = 0; x < width; ++x, row += channels) {
    const uint32_t a = row[cc];
    // Divides the colour by its transparency, with a / 2 added to round to nearest: on a scale of
    // 255, colour 64 at a = 128 gives (16320 + 64) / 128 = 128. A colour above its transparency,
    // such as 200 at 100, would give 510 and is capped at `full`. Zero transparency gives 0
    // instead of a division by zero. Even 65535 * 65535 + 32767 fits in 32 bits.
    for (int c = 0; c < cc; ++c)
      row[c] = static_cast<T>(a == 0 ? 0 : std::min<uint32_t>(full, (row[c] * full + a / 2) / a));
  }
}

// Puts n interleaved pixels into row y from column x0. It keeps the leading r.channels() samples,
// which are the colours and, if the image has one, the transparency: ReadTiff accepts that only as
// the first extra sample.
void CopyContig(const uint8_t* src, int spp, Raster& r, int y, int x0, int n) {
  const int keep = r.channels();
  if (r.depth() == 16)
    PickSamples(reinterpret_cast<const uint16_t*>(src), spp, r.row16(y) + static_cast<size_t>(x0) * keep, keep, n);
  else
    PickSamples(src, spp, r.row(y) + static_cast<size_t>(x0) * keep, keep, n);
}

// Puts n samples of one separate plane into their channel of row y, leaving the other channels
// alone; pixels are complete once the planes have gone through. With 3 channels, channel 1 and x0
// = 2, the samples land at 7, 10, 13 and so on.
void CopyPlane(const uint8_t* src, int channel, Raster& r, int y, int x0, int n) {
  const int ch = r.channels();
  if (r.depth() == 16) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    uint16_t* d = r.row16(y) + static_cast<size_t>(x0) * ch + channel;
    for (int x = 0; x < n; ++x) d[x * ch] = s[x];
  } else {
    uint8_t* d = r.row(y) + static_cast<size_t>(x0) * ch + channel;
    for (int x = 0; x < n; ++x) d[x * ch] = src[x];
  }
}

std::string Samples(int spp) { return std::to_string(spp) + (spp == 1 ? " sample" : " samples") + " per pixel"; }

// A row or tile as the file stores it, which extra samples can make far larger than
// the raster: checked against the memory limit, and not cleared, so pages the
// decoder never reaches (a claim the file's data does not back) cost nothing.
std::unique_ptr<uint8_t[]> FileBuffer(const std::string& path, uint64_t bytes, const std::string& what) {
  CheckFileBuffer(path, bytes, what);
  try {
    // Plain new leaves the bytes uninitialised; make_unique would zero them and so touch the
    // pages.
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
  } catch (const std::bad_alloc&) {
    FileFailure(kMemFullErr, "Open", path, "not enough memory for a " + what);
  }
}

}  // namespace

// Reads the first image of a file in this order: tags are checked, the raster is allocated, rows
// or tiles are copied in as stored, a second pass converts them to the host's samples, and
// metadata follows. Unsupported layouts thus fail before memory is taken for pixels.
FlatImage ReadTiff(const std::string& path) {
  InstallHandlers();
  // A message left from an earlier file would otherwise be reported for this one, and could make
  // it count as truncated.
  t_tiffError.clear();
  TiffHandle h;
  // "m": read through buffers instead of mapping the file, which would add the
  // whole file to the process's resident memory beside the decoded pixels.
  h.tif = TIFFOpen(path.c_str(), "rm");
  if (!h.tif) ReadFailure(path, "cannot be read");
  TIFF* tif = h.tif;

  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // libtiff has no default for this tag, so a file lacking it is judged by its sample count: three
  // or more are taken as RGB, fewer as grey.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

  // The copy helpers know 8-bit and 16-bit samples, and treat whatever isn't 16-bit as bytes, so
  // other sizes must stop here.
  if (bps != 8 && bps != 16)
    FileFailure(kFileFormatErr, "Open", path,
                "TIFF files with " + std::to_string(bps) + " bits per sample are not supported (8 or 16)");
  if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
    FileFailure(kFileFormatErr, "Open", path, "TIFF files with floating-point or signed samples are not supported");

  FlatImage img;
  int cc = 0;
  bool invert = false;
  // Sets the mode and `cc`, the number of colour samples; samples beyond it are extras.
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: invert = true; [[fallthrough]];
    case PHOTOMETRIC_MINISBLACK: img.mode = ColorMode::Grayscale; cc = 1; break;
    case PHOTOMETRIC_RGB: img.mode = ColorMode::RGB; cc = 3; break;
    case PHOTOMETRIC_YCBCR:
      if (compression != COMPRESSION_JPEG)
        FileFailure(kFileFormatErr, "Open", path, "YCbCr TIFF files are supported only with JPEG compression");
      // Makes libtiff's JPEG codec deliver RGB. This must precede the size queries below, because
      // it changes the size of a decoded row or tile when the colour planes are subsampled.
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      img.mode = ColorMode::RGB;
      cc = 3;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkset = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
      if (inkset != INKSET_CMYK || spp < 4)
        FileFailure(kFileFormatErr, "Open", path, "TIFF files with other inks than CMYK are not supported");
      img.mode = ColorMode::CMYK;
      cc = 4;
      break;
    }
    default:
      FileFailure(kFileFormatErr, "Open", path,
                  "TIFF files of photometric interpretation " + std::to_string(photometric) +
                      " (palette, Lab, ...) are not supported");
  }
  // Together with the spp > cc test below this guarantees channels <= spp, which PickSamples
  // relies on.
  if (spp < cc) FileFailure(kFileFormatErr, "Open", path, "the TIFF file has fewer samples than its colours need");

  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  bool associated = false;
  // Just the first extra sample can become transparency, and only if its type says so. An RGB file
  // with 5 samples whose first extra is associated gets 4 channels, and the fifth sample is
  // dropped; an extra of unspecified type is dropped as well.
  if (spp > cc && extraCount > 0 && extraTypes) {
    if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA) img.hasAlpha = associated = true;
    if (extraTypes[0] == EXTRASAMPLE_UNASSALPHA) img.hasAlpha = true;
  }
  const int channels = cc + (img.hasAlpha ? 1 : 0);
  img.pixels = AllocateRaster(path, static_cast<int>(width), static_cast<int>(height), channels, bps);
  Raster& r = img.pixels;
  const int w = static_cast<int>(width), hgt = static_cast<int>(height);

  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    // A zero step would keep the tile loops below from advancing.
    if (tw == 0 || th == 0) ReadFailure(path, "has tiles of no size");
    const std::unique_ptr<uint8_t[]> tile = FileBuffer(path, TIFFTileSize64(tif), "tile of " + Samples(spp));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
    // Separate planes past the kept channels are not decoded at all.
    const int planes = planar == PLANARCONFIG_SEPARATE ? channels : 1;
    for (int plane = 0; plane < planes; ++plane)
      for (uint32_t ty = 0; ty < height; ty += th)
        for (uint32_t tx = 0; tx < width; tx += tw) {
          if (TIFFReadTile(tif, tile.get(), tx, ty, 0, static_cast<uint16_t>(plane)) < 0)
            ReadFailure(path, "cannot be read");
          // Edge tiles are stored at full size, with padding that must not reach the raster: at
          // width 1000 and tile width 256, the tile at 768 supplies 232 pixels. The row loop clips
          // the height likewise, while tileRow remains the full stride.
          const int n = static_cast<int>(std::min(tw, width - tx));
          for (uint32_t y = ty; y < std::min(height, ty + th); ++y) {
            const uint8_t* src = tile.get() + (y - ty) * tileRow;
            if (planar == PLANARCONFIG_SEPARATE)
              CopyPlane(src, plane, r, static_cast<int>(y), static_cast<int>(tx), n);
            else
              CopyContig(src, spp, r, static_cast<int>(y), static_cast<int>(tx), n);
          }
        }
  } else {
    const uint64_t lineBytes = TIFFScanlineSize64(tif);
    const std::unique_ptr<uint8_t[]> line = FileBuffer(path, lineBytes, "row of " + Samples(spp));
    if (planar == PLANARCONFIG_SEPARATE) {
      // Planes form the outer loop because compressed strips decode forwards: going down one plane
      // at a time avoids restarting strips.
      for (int plane = 0; plane < channels; ++plane)
        for (int y = 0; y < hgt; ++y) {
          if (TIFFReadScanline(tif, line.get(), static_cast<uint32_t>(y), static_cast<uint16_t>(plane)) < 0)
            ReadFailure(path, "cannot be read");
          CopyPlane(line.get(), plane, r, y, 0, w);
        }
    } else if (spp == channels && lineBytes == r.rowBytes()) {
      // The file's rows are the raster's: read straight into them.
      for (int y = 0; y < hgt; ++y)
        if (TIFFReadScanline(tif, r.row(y), static_cast<uint32_t>(y), 0) < 0) ReadFailure(path, "cannot be read");
    } else {
      for (int y = 0; y < hgt; ++y) {
        if (TIFFReadScanline(tif, line.get(), static_cast<uint32_t>(y), 0) < 0)
          ReadFailure(path, "cannot be read");
        CopyContig(line.get(), spp, r, y, 0, w);
      }
    }
  }

  const uint32_t maxv = Raster::MaxValue(bps);
  for (int y = 0; y < hgt; ++y) {
    if (bps == 16) {
      // Must come before HostSamples, whose `full` is the top of the host's scale and not the
      // file's.
      FileRowToHost16(r.row16(y), static_cast<size_t>(w) * channels);
      HostSamples(r.row16(y), w, channels, invert, associated, maxv);
    } else {
      HostSamples(r.row(y), w, channels, invert, associated, maxv);
    }
  }

  float xres = 0;
  uint16_t unit = RESUNIT_INCH;
  // A missing or zero resolution leaves the FlatImage default. Units other than centimetres,
  // including "none", are read as inches.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double ppi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
    // Stored as a single-precision rational: the decimal a user typed comes back.
    double rounded = std::round(ppi * 1000.0) / 1000.0;
    img.resolution = std::fabs(rounded - ppi) < 1e-3 ? rounded : ppi;
  }
  uint32_t iccLength = 0;
  void* iccData = nullptr;
  // libtiff owns the memory behind such tag pointers and frees it on close, so this profile, like
  // the metadata below, is copied out.
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccLength > 0 && iccData)
    img.icc.assign(static_cast<uint8_t*>(iccData), static_cast<uint8_t*>(iccData) + iccLength);
  uint32_t resLength = 0;
  void* resData = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &resLength, &resData) && resLength > 0 && resData) {
    Bytes resources(static_cast<uint8_t*>(resData), static_cast<uint8_t*>(resData) + resLength);
    // If an identifier occurs twice, the later block wins. The list is a temporary of this loop,
    // so the IPTC data can be moved out of it.
    for (auto& res : ParseImageResources(resources)) {
      if (res.id == kResourceExif) img.exif = ExifFromApp1(res.data);
      if (res.id == kResourceIptc) img.iptc = std::move(res.data);
    }
  }
  uint32_t xmpLength = 0;
  void* xmpData = nullptr;
  if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpLength, &xmpData) && xmpLength > 0 && xmpData)
    img.xmp.assign(static_cast<uint8_t*>(xmpData), static_cast<uint8_t*>(xmpData) + xmpLength);
  // The tag is a fallback for files without IPTC data in their image resources. The count is
  // compared with a quarter of the limit, before it is multiplied by 4; a larger block is ignored
  // without failing the open.
  uint32_t iptcCount = 0;
  void* iptcData = nullptr;
  // Counted in 4-byte units, as libtiff declares the tag.
  if (img.iptc.empty() && TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &iptcCount, &iptcData) && iptcCount > 0 &&
      iptcData && iptcCount <= kMaxMetadataBytes / 4)
    img.iptc.assign(static_cast<uint8_t*>(iptcData), static_cast<uint8_t*>(iptcData) + size_t(iptcCount) * 4);
  // The offsets serve merely as a sign that a directory exists; ExifOfOwnDirectories finds it
  // again from the file's header. EXIF data from the image resources takes precedence.
  toff_t exifOffset = 0, gpsOffset = 0;
  if (img.exif.empty() &&
      (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) || TIFFGetField(tif, TIFFTAG_GPSIFD, &gpsOffset)))
    img.exif = ExifOfOwnDirectories(path);
  return img;
}

// Takes over fd: TIFFClose closes it after a successful start, and the failure branch closes it
// otherwise, so the caller must not. The tags describing the layout have to be set before the
// first scanline is written.
void WriteTiff(int fd, const std::string& path, const Raster& pixels, int channels, ColorMode mode,
               double resolution, const IccProfile& profile, const Metadata& metadata,
               bool compress) {
  InstallHandlers();
  t_tiffError.clear();
  TiffHandle h;
  h.tif = TIFFFdOpen(fd, path.c_str(), "w");
  if (!h.tif) {
    ::close(fd);
    FileFailure(kFileIOErr, "Save", path, "cannot start the TIFF file (" + t_tiffError + ")");
  }
  TIFF* tif = h.tif;
  const int cc = ColorChannelCount(mode);
  const bool alpha = channels > cc;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels.width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pixels.height()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(pixels.depth()));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               mode == ColorMode::RGB ? PHOTOMETRIC_RGB
                                      : (mode == ColorMode::CMYK ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  if (alpha) {
    // Declares the colours as not premultiplied, so ReadTiff will take them back without dividing.
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (compress) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec and is unknown to libtiff until the compression
    // is set, so the order matters.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  } else {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  }
  // Zero lets libtiff choose the strip height, which it derives from the width, depth and sample
  // count set above.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(resolution));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(resolution));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "Tessela");
  if (!profile.empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.bytes->size()), profile.bytes->data());
  // EXIF and IPTC data share one Photoshop tag, so both blocks are gathered before it is set; with
  // neither, the tag is left out.
  Bytes resources;
  if (metadata.exif && !metadata.exif->empty()) AppendImageResource(resources, kResourceExif, *metadata.exif);
  if (metadata.iptc && !metadata.iptc->empty()) AppendImageResource(resources, kResourceIptc, *metadata.iptc);
  if (!resources.empty())
    TIFFSetField(tif, TIFFTAG_PHOTOSHOP, static_cast<uint32_t>(resources.size()), resources.data());
  if (metadata.xmp && !metadata.xmp->empty())
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(metadata.xmp->size()), metadata.xmp->data());

  const size_t samples = static_cast<size_t>(pixels.width()) * channels;
  // One of the two buffers stays empty, depending on the depth; the filled one is reused for each
  // row.
  std::vector<uint16_t> row16(pixels.depth() == 16 ? samples : 0);
  std::vector<uint8_t> row8(pixels.depth() == 8 ? samples : 0);
  for (int y = 0; y < pixels.height(); ++y) {
    // A copy: the encoder may change its input.
    void* data = pixels.depth() == 16 ? static_cast<void*>(row16.data()) : static_cast<void*>(row8.data());
    FileRowSamples(pixels, y, channels, data);
    if (TIFFWriteScanline(tif, data, static_cast<uint32_t>(y), 0) < 0)
      FileFailure(kFileIOErr, "Save", path, "writing the TIFF file failed (" + t_tiffError + ")");
  }
  // Writes out the last strip and the directory, so that the fsync below covers the whole file.
  if (!TIFFFlush(tif))
    FileFailure(kFileIOErr, "Save", path, "writing the TIFF file failed (" + t_tiffError + ")");
  // EINVAL means the descriptor's target cannot be synchronised, which does not make the save
  // fail.
  if (::fsync(fd) != 0 && errno != EINVAL)
    FileFailure(kFileIOErr, "Save", path, std::string("writing the TIFF file failed: ") + std::strerror(errno));
  // Closed here and not by the handle's destructor, so that errors raised while closing can still
  // be reported.
  TIFFClose(tif);
  h.tif = nullptr;
  // Catches errors that no checked return value showed, such as a tag libtiff refused to set: a
  // recorded message turns the save into a failure.
  if (!t_tiffError.empty()) FileFailure(kFileIOErr, "Save", path, "writing the TIFF file failed (" + t_tiffError + ")");
}

}  // namespace tessela::hostapp
