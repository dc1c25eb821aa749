// Image files: PNG, TIFF and JPEG (8 and 16 bits, RGB and grayscale, with or
// without transparency) and the host's own layered format, a Photoshop document.
// Resolution, ICC profile, EXIF, XMP and IPTC data (where the format holds them)
// are read and written back.
//
// Every failure is a HostFailure whose message names the file. Saving writes a
// temporary file beside the target and renames it over the target only when the
// whole image is written, so a failed save leaves what was there before.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/file_access.h"

namespace tessela::hostapp {

class DocumentSet;

// The format a file name asks for by its extension (None when unknown).
FileFormat FormatFromExtension(const std::string& path);
const char* FormatExtension(FileFormat format);  // "png", "tif", "jpg", "psd"

// What a file holds, before it becomes a document.
struct ImageContent {
  DocState state;
  SharedBytes exif, xmp, iptc;  // IPTC only from TIFF, JPEG and Photoshop files
  FileFormat format = FileFormat::None;
  uint32_t nextId = 1;  // the first layer or channel identifier not used by state
};

// Reads a file; the format is recognised by its content, not its name.
ImageContent ReadImageFile(const std::string& path);
// Opens a file as a new active document of the set, titled with the file's name.
Document& OpenDocumentFile(DocumentSet& documents, const std::string& path);

struct SaveOptions {
  FileFormat format = FileFormat::None;  // None: from the path's extension
  int jpegQuality = 10;                  // 0..12
  bool tiffCompress = false;             // LZW
  int pngCompression = -1;               // zlib level 0..9; -1: the host's default (kDefaultPngCompression)
};

// The PNG compression level used unless one is asked for.
inline constexpr int kDefaultPngCompression = 1;

// Writes the state as a file. Formats without layers get the composite (with its
// transparency for PNG and TIFF when there is no background layer); JPEG gets 8
// bits and the composite over white.
// Metadata goes where the format holds it: EXIF and XMP into every format, IPTC
// into TIFF, JPEG and Photoshop files.
void WriteImageFile(const std::string& path, const DocState& state, const Metadata& metadata,
                    const SaveOptions& options);
// The same with EXIF data only.
void WriteImageFile(const std::string& path, const DocState& state, const SharedBytes& exif,
                    const SaveOptions& options);
// The same, written and closed in a temporary beside path that the caller commits
// (so that several files of one result appear together or not at all).
TemporaryFile WriteImageTemporary(const std::string& path, const DocState& state, const Metadata& metadata,
                                  const SaveOptions& options);

// The memory above which an image is refused rather than allocated (bytes of one
// raster); defaults to the machine's physical memory.
void SetImageMemoryLimit(size_t bytes);
size_t ImageMemoryLimit();

// Why a document of width x height pixels whose rasters take `bytes` is larger than
// the running host accepts (its maxDocumentPixels and maxDocumentBytes settings, the
// defaults without a host); "" when it fits. Checked before the pixels are allocated.
std::string DocumentSizeProblem(uint64_t width, uint64_t height, uint64_t bytes);
// The memory the state's rasters would take at width x height pixels.
uint64_t StateBytes(const DocState& state, uint64_t width, uint64_t height);

// 16-bit samples: files span 0..65535, the host 0..32768. Host to file and back
// gives every host value back exactly.
uint16_t SampleToFile16(uint16_t host);
uint16_t SampleFromFile16(uint16_t file);

// The properties of an XMP packet ("Xmp.dc.title" -> "lang=\"x-default\" Harbour")
// and the datasets of IPTC records ("Iptc.Application2.City" -> "Oslo"; repeated
// datasets joined by ", "). Empty when the block cannot be read.
std::map<std::string, std::string> XmpProperties(const Bytes& packet);
std::map<std::string, std::string> IptcDatasets(const Bytes& records);

}  // namespace tessela::hostapp
