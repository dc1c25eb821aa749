/*
 * Turns image files into documents and documents back into image files, leaving the encoded bytes
 * to the codecs. On opening, ReadImageFile picks the codec by the file's first bytes, and FromFlat
 * wraps a single decoded picture with its checked profile and metadata into a one-layer state. On
 * saving, WriteImageTemporary checks the request, flattens the layers where the format needs it
 * and fills a temporary file, which WriteImageFile commits. Size checks, the conversion between
 * host and file 16-bit samples, and the wording of failures and warnings are kept here too.
 */
#include "tessela/hostapp/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "codecs.h"
#include "metadata.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// Zero means that no limit was set; ImageMemoryLimit then falls back to the physical memory.
std::atomic<size_t> g_memoryLimit{0};

// The machine's total memory, not what is free at the moment. If sysconf cannot tell, 8 GiB is
// assumed.
size_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return size_t(8) << 30;
  return static_cast<size_t>(pages) * static_cast<size_t>(size);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decimal units: 1600000000 bytes read "1.6 GB" and 2500000 read "2.5 MB".
std::string MegaBytes(double bytes) {
  char buf[64];
  if (bytes >= 1e9)
    std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  return buf;
}

// Lookup tables between the host's 16-bit scale, 0 to 32768, and the file scale, 0 to 65535. Host
// 16384 becomes (16384 * 65535 + 16384) >> 15 = 32768, and file 32768 goes back to 16384. The
// other direction loses steps: file 1 and file 2 both become host 1, which is written as 2.
struct SampleTables {
  std::array<uint16_t, 32769> toFile;
  std::array<uint16_t, 65536> fromFile;
  SampleTables() {
    // Rounded both ways: the host scale has fewer steps, so host -> file -> host
    // lands on the same value.
    for (uint32_t h = 0; h <= 32768; ++h) toFile[h] = static_cast<uint16_t>((h * 65535u + 16384u) >> 15);
    for (uint32_t f = 0; f <= 65535; ++f)
      fromFile[f] = static_cast<uint16_t>((uint64_t(f) * 65536u + 65535u) / 131070u);
  }
};

const SampleTables& Tables() {
  static const SampleTables tables;
  return tables;
}

// The length test before each comparison keeps a very short file from being matched against bytes
// it does not have. The TIFF marks come in both byte orders, each for classic TIFF and BigTIFF.
FileFormat Sniff(const uint8_t* b, size_t n) {
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return FileFormat::PNG;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                 std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
    return FileFormat::TIFF;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return FileFormat::JPEG;
  if (n >= 4 && std::memcmp(b, "8BPS", 4) == 0) return FileFormat::PSD;
  return FileFormat::None;
}

// Closes the stream on every way out of the scope, exceptions included, unless f has been set to
// null.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// Makes one layer of the picture: a background if it has no alpha, an ordinary layer otherwise.
// flat is taken apart by moves, so size and depth must be read before the pixels leave it.
ImageContent FromFlat(FlatImage flat, FileFormat format, const std::string& path) {
  ImageContent content;
  content.format = format;
  DocState& s = content.state;
  s.width = flat.pixels.width();
  s.height = flat.pixels.height();
  s.mode = flat.mode;
  s.depth = flat.pixels.depth();
  s.resolution = flat.resolution > 0 ? flat.resolution : 72.0;
  if (!flat.icc.empty()) KeepUsableProfile(path, flat.icc, flat.mode);
  // Tested again because KeepUsableProfile empties icc when the profile does not suit the mode.
  if (!flat.icc.empty()) {
    s.profile.name = IccDescription(flat.icc);
    s.profile.bytes = std::make_shared<const Bytes>(std::move(flat.icc));
  }
  Layer layer;
  layer.id = 1;
  layer.background = !flat.hasAlpha;
  layer.name = flat.hasAlpha ? "Layer 0" : "Background";
  layer.pixels = MakeShared(std::move(flat.pixels));
  s.layers.push_back(std::move(layer));
  s.targetLayer = 0;
  auto shared = [](Bytes b) { return b.empty() ? nullptr : std::make_shared<const Bytes>(std::move(b)); };
  content.exif = shared(CheckedExif(path, std::move(flat.exif)));
  content.xmp = shared(CheckedXmp(path, std::move(flat.xmp)));
  content.iptc = shared(CheckedIptc(path, std::move(flat.iptc)));
  // The one layer took id 1, so 2 is the first free id.
  content.nextId = 2;
  return content;
}

}  // namespace

void SetImageMemoryLimit(size_t bytes) { g_memoryLimit = bytes; }

size_t ImageMemoryLimit() {
  size_t limit = g_memoryLimit.load();
  return limit ? limit : PhysicalMemory();
}

// The table ends at index 32768, so larger host values count as full scale instead of being read
// past its end.
uint16_t SampleToFile16(uint16_t host) { return Tables().toFile[std::min<uint16_t>(host, 32768)]; }
uint16_t SampleFromFile16(uint16_t file) { return Tables().fromFile[file]; }

// in and out may be the same row, as in FileRowSamples: each sample is read before its own place
// is written.
void HostRowToFile16(const uint16_t* in, uint16_t* out, size_t samples) {
  const auto& t = Tables().toFile;
  for (size_t i = 0; i < samples; ++i) out[i] = t[std::min<uint16_t>(in[i], 32768)];
}

// Copies the first samples of every pixel in row y, closely packed, in the raster's own depth and
// scale. channels must not exceed what the raster has. With four held and three asked for, a b c d
// e f g h becomes a b c e f g.
void LeadingSamples(const Raster& pixels, int y, int channels, void* out) {
  const int ch = pixels.channels();
  const size_t w = static_cast<size_t>(pixels.width());
  if (channels == ch) {
    std::memcpy(out, pixels.row(y), pixels.rowBytes());
  } else if (pixels.depth() == 16) {
    const uint16_t* in = pixels.row16(y);
    auto* o = static_cast<uint16_t*>(out);
    for (size_t x = 0; x < w; ++x, in += ch, o += channels) std::copy(in, in + channels, o);
  } else {
    const uint8_t* in = pixels.row(y);
    auto* o = static_cast<uint8_t*>(out);
    if (ch == 4 && channels == 3) {  // colours of a pasted result
      for (size_t x = 0; x < w; ++x, in += 4, o += 3) o[0] = in[0], o[1] = in[1], o[2] = in[2];
    } else {
      for (size_t x = 0; x < w; ++x, in += ch, o += channels) std::copy(in, in + channels, o);
    }
  }
}

// Gives a row on the file's scale: 8-bit samples go out unchanged, 16-bit ones are stretched to 0
// to 65535. For a 16-bit raster out must be a buffer of uint16_t.
void FileRowSamples(const Raster& pixels, int y, int channels, void* out) {
  if (pixels.depth() == 8) {
    LeadingSamples(pixels, y, channels, out);
    return;
  }
  auto* samples = static_cast<uint16_t*>(out);
  const size_t n = static_cast<size_t>(pixels.width()) * channels;
  if (channels == pixels.channels()) {
    HostRowToFile16(pixels.row16(y), samples, n);
  } else {
    LeadingSamples(pixels, y, channels, samples);
    HostRowToFile16(samples, samples, n);
  }
}

// Spares the flattening when HeldComposite already has the picture. Otherwise the result refers to
// made, so made must outlive its use.
const Raster& CompositeForWriting(const DocState& state, bool keepTransparency, Raster& made, int& channels) {
  if (const Raster* held = HeldComposite(state, keepTransparency, channels)) return *held;
  made = CompositeImage(state, keepTransparency);
  channels = made.channels();
  return made;
}

void FileRowToHost16(uint16_t* samples, size_t count) {
  const auto& t = Tables().fromFile;
  for (size_t i = 0; i < count; ++i) samples[i] = t[samples[i]];
}

// Never returns; functions such as AllocateRaster rely on that and have no return statement after
// it.
void FileFailure(SPErr code, const std::string& verb, const std::string& path,
                 const std::string& reason) {
  throw HostFailure(code, verb + " \"" + path + "\": " + reason);
}

// An empty string means the size is accepted, which includes one exactly at a limit. Without a
// current host the default settings apply.
std::string DocumentSizeProblem(uint64_t width, uint64_t height, uint64_t bytes) {
  Host* host = CurrentHostOrNull();
  const HostSettings defaults;
  const HostSettings& limits = host ? host->settings() : defaults;
  // Multiplied as doubles, because a product of two huge 64-bit sides could wrap around and slip
  // under the limit.
  const double pixels = double(width) * double(height);
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (pixels > double(limits.maxDocumentPixels))
    return size + " are more than the " + std::to_string(limits.maxDocumentPixels) +
           " pixels the host accepts (setting maxDocumentPixels)";
  if (bytes > limits.maxDocumentBytes)
    return size + " need " + MegaBytes(double(bytes)) + ", more than the " +
           MegaBytes(double(limits.maxDocumentBytes)) + " the host accepts (setting maxDocumentBytes)";
  return {};
}

// Bytes the state would take at the given size, which need not be its present one. Every layer
// counts as covering the whole canvas. A four-channel layer with a mask, one alpha and a selection
// make 4 + 1 + 1 + 1 = 7 planes, which at 1000 x 1000 pixels and 16 bits are 14000000 bytes.
uint64_t StateBytes(const DocState& state, uint64_t width, uint64_t height) {
  uint64_t planes = 0;
  for (const Layer& l : state.layers) planes += (l.pixels ? l.pixels->channels() : 0) + (l.mask ? 1 : 0);
  planes += state.alphas.size() + (state.selection ? 1 : 0);
  return planes * width * height * static_cast<uint64_t>(state.depth / 8);
}

namespace {

void FileWarning(const char* verb, const std::string& path, const std::string& text) {
  const std::string line = std::string(verb) + " \"" + path + "\": warning: " + text;
  Host* host = CurrentHostOrNull();
  if (host && host->log) host->log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void OpenWarning(const std::string& path, const std::string& text) { FileWarning("Open", path, text); }
void SaveWarning(const std::string& path, const std::string& text) { FileWarning("Save", path, text); }

// Empties icc if the profile is unusable, so callers have to look at it again afterwards.
void KeepUsableProfile(const std::string& path, Bytes& icc, ColorMode mode) {
  const std::string problem = IccProblem(icc, mode);
  if (problem.empty()) return;
  // Carried along, it would be written into every saved copy, or make a PNG save
  // fail after all the work; the pixels are good without it.
  OpenWarning(path, "the embedded colour profile is left out: " + problem);
  icc.clear();
}

// Refuses a size before memory is spent on it. 20000 x 10000 pixels with 4 channels of 16 bits
// need 1.6 GB, which is held against the memory limit first and the host's document limits after.
void CheckImageSize(const std::string& path, uint64_t width, uint64_t height, int channels,
                    int depth) {
  if (width == 0 || height == 0) FileFailure(kFileFormatErr, "Open", path, "the image has no pixels");
  const double bytes = double(width) * double(height) * channels * (depth / 8);
  // The side limit also keeps the byte count small enough for the cast to uint64_t below. A
  // negative int from AllocateRaster arrives here as a huge unsigned number and is refused as
  // well.
  if (width > 300000 || height > 300000 || bytes > double(ImageMemoryLimit()))
    FileFailure(kMemFullErr, "Open", path,
                "the image is too large to open (" + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels, " + std::to_string(channels) +
                    " channels of " + std::to_string(depth) + " bits need " + MegaBytes(bytes) +
                    ", more than the " + MegaBytes(double(ImageMemoryLimit())) + " available)");
  CheckDocumentSize(path, width, height, static_cast<uint64_t>(bytes));
}

void CheckDocumentSize(const std::string& path, uint64_t width, uint64_t height, uint64_t bytes) {
  const std::string problem = DocumentSizeProblem(width, height, bytes);
  if (!problem.empty()) FileFailure(kMemFullErr, "Open", path, "the image is too large to open: " + problem);
}

void CheckFileBuffer(const std::string& path, uint64_t bytes, const std::string& what) {
  if (bytes == 0) FileFailure(kFileFormatErr, "Open", path, "the file's " + what + " holds no data");
  if (bytes > ImageMemoryLimit())
    FileFailure(kMemFullErr, "Open", path,
                "the file's " + what + " needs " + MegaBytes(double(bytes)) + ", more than the " +
                    MegaBytes(double(ImageMemoryLimit())) + " available");
}

// The check can pass and the allocation still fail, since the limit says nothing about free
// memory; that failure is turned into the same kMemFullErr.
Raster AllocateRaster(const std::string& path, int width, int height, int channels, int depth) {
  CheckImageSize(path, width, height, channels, depth);
  try {
    return Raster(width, height, channels, depth);
  } catch (const std::bad_alloc&) {
    FileFailure(kMemFullErr, "Open", path, "not enough memory for the image");
  }
}

// Finds the shortest decimal that PpmFromPpi turns back into the same ppm, so the value survives
// loading and saving. 11811 is exactly 299.9994, but 300 also rounds to 11811 and is returned;
// 3000 fails with 76 and succeeds with 76.2. After four decimals the exact value stands.
double PpiFromPpm(uint32_t ppm) {
  const double exact = ppm * 0.0254;
  double scale = 1;
  for (int digits = 0; digits <= 4; ++digits, scale *= 10) {
    double p = std::round(exact * scale) / scale;
    if (p > 0 && PpmFromPpi(p) == ppm) return p;
  }
  return exact;
}

uint32_t PpmFromPpi(double ppi) {
  double ppm = std::round(ppi / 0.0254);
  // Written as a negation so that NaN, which fails the comparison, also ends up as 1. The bound
  // after it keeps the cast within 32 bits.
  if (!(ppm >= 1)) return 1;
  if (ppm > 4e9) return 4000000000u;
  return static_cast<uint32_t>(ppm);
}

// Only the last extension counts, in either case: "Photo.JPG" gives JPEG.
FileFormat FormatFromExtension(const std::string& path) {
  std::string ext = Lower(std::filesystem::path(path).extension().string());
  if (ext == ".png") return FileFormat::PNG;
  if (ext == ".tif" || ext == ".tiff") return FileFormat::TIFF;
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return FileFormat::JPEG;
  if (ext == ".psd") return FileFormat::PSD;
  return FileFormat::None;
}

const char* FormatExtension(FileFormat format) {
  switch (format) {
    case FileFormat::PNG: return "png";
    case FileFormat::TIFF: return "tif";
    case FileFormat::JPEG: return "jpg";
    case FileFormat::PSD: return "psd";
    default: return "";
  }
}

// The content decides, not the name: a PNG called .jpg opens as PNG. ReadPsd delivers a complete
// ImageContent, while the other codecs give one flat picture for FromFlat.
ImageContent ReadImageFile(const std::string& path) {
  FILE* f = OpenRegularFile(path, "Open");
  FileCloser closer{f};
  uint8_t head[8] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  if (n == 0) FileFailure(kFileEndErr, "Open", path, "the file is empty");
  FileFormat format = Sniff(head, n);
  if (format == FileFormat::None)
    FileFailure(kFileFormatErr, "Open", path,
                "not an image file of a known format (PNG, TIFF, JPEG or Photoshop)");
  // The codec must start at the first byte, and up to eight have been consumed. ReadTiff gets the
  // path instead of this stream.
  std::rewind(f);
  try {
    switch (format) {
      case FileFormat::PNG: return FromFlat(ReadPng(f, path), format, path);
      case FileFormat::JPEG: return FromFlat(ReadJpeg(f, path), format, path);
      case FileFormat::TIFF: return FromFlat(ReadTiff(path), format, path);
      case FileFormat::PSD: return ReadPsd(f, path);
      default: break;
    }
  } catch (const std::bad_alloc&) {
    FileFailure(kMemFullErr, "Open", path, "not enough memory for the image");
  }
  FileFailure(kFileFormatErr, "Open", path, "unsupported format");
}

// The file is read completely before an id is taken or the set is touched, so a failed open leaves
// the documents as they were.
Document& OpenDocumentFile(DocumentSet& documents, const std::string& path) {
  ImageContent content = ReadImageFile(path);
  auto doc = std::make_unique<Document>(documents.NewDocumentId(), std::move(content.state), "Open");
  // Keeps the ids that the loaded content already uses from being given out again.
  doc->ReserveIds(content.nextId);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  doc->setPath(ec ? path : absolute.lexically_normal().string());
  doc->setTitle(std::filesystem::path(path).filename().string());
  doc->setFormat(content.format);
  doc->setMetadata({std::move(content.exif), std::move(content.xmp), std::move(content.iptc)});
  doc->setDirty(false);
  return documents.Add(std::move(doc));
}

// Returns a finished but uncommitted file. The checks on format, mode, size and options come
// before the temporary file is created, so a request they refuse writes nothing. An explicit
// options.format wins over the extension.
TemporaryFile WriteImageTemporary(const std::string& path, const DocState& state, const Metadata& metadata,
                                  const SaveOptions& options) {
  FileFormat format = options.format != FileFormat::None ? options.format : FormatFromExtension(path);
  if (format == FileFormat::None)
    FileFailure(kFileFormatErr, "Save", path,
                "unknown file type; name the file .png, .tif, .jpg or .psd");
  const bool modeFits = format == FileFormat::PSD || IsEditableMode(state.mode) ||
                        (format == FileFormat::TIFF && state.mode == ColorMode::CMYK);
  if (!modeFits)
    FileFailure(kNotAvailableErr, "Save", path,
                std::string(FormatName(format)) + " files cannot hold a " + ModeName(state.mode) +
                    " image");
  if (state.width <= 0 || state.height <= 0 || state.layers.empty())
    FileFailure(kNotAvailableErr, "Save", path, "the document has no pixels");

  if (options.pngCompression < -1 || options.pngCompression > 9)
    FileFailure(kParamErr, "Save", path,
                "the PNG compression level " + std::to_string(options.pngCompression) + " is not one of 0 to 9");

  // EXIF data describing another picture (a thumbnail, other dimensions) is put right.
  Metadata meta = metadata;
  if (meta.exif && !meta.exif->empty()) {
    Bytes exif = ExifForSaving(*meta.exif, state.width, state.height, state.resolution);
    meta.exif = exif.empty() ? nullptr : std::make_shared<const Bytes>(std::move(exif));
  }
  TemporaryFile file(path, "Save");
  try {
    // A Photoshop file makes its merged image itself, beside its layers.
    int channels = 0;
    Raster made;
    // The composite for JPEG is made without transparency. For a Photoshop file pixels refers to
    // the empty raster and is not used.
    const Raster& pixels = format == FileFormat::PSD
                               ? made
                               : CompositeForWriting(state, format != FileFormat::JPEG, made, channels);
    if (format == FileFormat::TIFF) {
      // The writer closes the descriptor, whatever happens.
      WriteTiff(file.ReleaseDescriptor(), path, pixels, channels, state.mode, state.resolution, state.profile,
                meta, options.tiffCompress);
    } else {
      FILE* f = ::fdopen(file.fd(), "wb");
      if (!f) FileFailure(kFileIOErr, "Save", path, std::strerror(errno));
      // Once fdopen has succeeded the stream owns the descriptor, so the temporary file must give
      // it up or it would be closed twice.
      file.ReleaseDescriptor();
      FileCloser closer{f};
      if (format == FileFormat::PNG) {
        WritePng(f, path, pixels, channels, state.mode, state.resolution, state.profile, meta,
                 options.pngCompression < 0 ? kDefaultPngCompression : options.pngCompression);
      } else if (format == FileFormat::JPEG) {
        WriteJpeg(f, path, pixels, state.mode, state.resolution, state.profile, meta, options.jpegQuality);
      } else {
        WritePsd(f, path, state, meta);
      }
      // fflush hands the buffered rest to the system, without which fsync would miss it; ferror
      // catches a write that failed earlier.
      if (std::fflush(f) != 0 || std::ferror(f))
        FileFailure(kFileIOErr, "Save", path, std::string("writing failed: ") + std::strerror(errno));
      // EINVAL says that this kind of file cannot be synced, which is no failure of the writing.
      if (::fsync(::fileno(f)) != 0 && errno != EINVAL)
        FileFailure(kFileIOErr, "Save", path, std::string("writing failed: ") + std::strerror(errno));
      // fclose ends the stream even when it reports an error, so closer must forget it beforehand.
      closer.f = nullptr;
      if (std::fclose(f) != 0)
        FileFailure(kFileIOErr, "Save", path, std::string("writing failed: ") + std::strerror(errno));
    }
  } catch (const std::bad_alloc&) {
    FileFailure(kMemFullErr, "Save", path, "not enough memory");
  }
  return file;
}

void WriteImageFile(const std::string& path, const DocState& state, const Metadata& metadata,
                    const SaveOptions& options) {
  WriteImageTemporary(path, state, metadata, options).Commit();
}

void WriteImageFile(const std::string& path, const DocState& state, const SharedBytes& exif,
                    const SaveOptions& options) {
  WriteImageFile(path, state, Metadata{exif, nullptr, nullptr}, options);
}

}  // namespace tessela::hostapp
