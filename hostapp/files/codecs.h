// The file format readers and writers behind image_file.h.
#pragma once

#include <cstdio>
#include <string>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp {

// What a flat file (PNG, TIFF, JPEG) holds.
struct FlatImage {
  Raster pixels;  // host scale; colour channels, then transparency when hasAlpha
  ColorMode mode = ColorMode::RGB;
  bool hasAlpha = false;
  double resolution = 72.0;
  Bytes icc;
  Bytes exif, xmp, iptc;  // as found in the file, before they are checked
};

// Readers get the open file positioned at its start and the path for messages;
// writers get the temporary file to fill. All throw HostFailure naming the file.
FlatImage ReadPng(FILE* file, const std::string& path);
FlatImage ReadTiff(const std::string& path);
FlatImage ReadJpeg(FILE* file, const std::string& path);
ImageContent ReadPsd(FILE* file, const std::string& path);

// Writers put each metadata block where their format holds it; IPTC has no place in
// a PNG file.
// PNG and TIFF write the first `channels` samples of each pixel: the colour
// channels, and transparency when there is one more. JPEG writes the colours.
void WritePng(FILE* file, const std::string& path, const Raster& pixels, int channels, ColorMode mode,
              double resolution, const IccProfile& profile, const Metadata& metadata, int compression);
void WriteTiff(int fd, const std::string& path, const Raster& pixels, int channels, ColorMode mode,
               double resolution, const IccProfile& profile, const Metadata& metadata,
               bool compress);
// The first `channels` samples of each pixel of row y, in the raster's scale.
void LeadingSamples(const Raster& pixels, int y, int channels, void* out);
// The same on the files' scale: 16-bit samples as files hold them (native order).
void FileRowSamples(const Raster& pixels, int y, int channels, void* out);
// The composite a flat file or a Photoshop file's merged image is written from: the
// raster that holds it already, or else `made`; `channels` of each pixel are it.
const Raster& CompositeForWriting(const DocState& state, bool keepTransparency, Raster& made, int& channels);
void WriteJpeg(FILE* file, const std::string& path, const Raster& pixels, ColorMode mode,
               double resolution, const IccProfile& profile, const Metadata& metadata,
               int quality);
void WritePsd(FILE* file, const std::string& path, const DocState& state, const Metadata& metadata);

// Shared pieces.
[[noreturn]] void FileFailure(SPErr code, const std::string& verb, const std::string& path,
                              const std::string& reason);
// Refuses an image whose pixels would not fit into memory, naming the file.
void CheckImageSize(const std::string& path, uint64_t width, uint64_t height, int channels,
                    int depth);
// Refuses a document whose rasters take `bytes` when the host's limits do not allow
// it, naming the file; before anything is allocated.
void CheckDocumentSize(const std::string& path, uint64_t width, uint64_t height, uint64_t bytes);
// Refuses a buffer laid out as the file stores its samples (a TIFF row or tile with
// every extra sample) when it would not fit the memory images may take, naming
// the file: such a buffer can be far larger than the raster it fills.
void CheckFileBuffer(const std::string& path, uint64_t bytes, const std::string& what);
// A raster of the given shape, or a HostFailure naming the file when memory is short.
Raster AllocateRaster(const std::string& path, int width, int height, int channels, int depth);
// Pixels per inch from pixels per metre, the shortest decimal that maps back.
double PpiFromPpm(uint32_t ppm);
uint32_t PpmFromPpi(double ppi);
// Why an ICC profile cannot go with an image of the mode ("" when it can): a
// profile the colour engine cannot read, or one that file writers would refuse.
std::string IccProblem(const Bytes& icc, ColorMode mode);
// Empties icc, with a warning naming the file, when it cannot go with the mode.
void KeepUsableProfile(const std::string& path, Bytes& icc, ColorMode mode);
// Tells the user about something in a file that is left out, naming the file.
void OpenWarning(const std::string& path, const std::string& text);
// The same for something a saved file cannot hold.
void SaveWarning(const std::string& path, const std::string& text);
// The description stored in an ICC profile, or "" when it has none.
std::string IccDescription(const Bytes& icc);
// The profile of the sRGB colour space.
Bytes SRGBProfileBytes();
// Host 16-bit samples to file samples and back, whole rows.
void HostRowToFile16(const uint16_t* in, uint16_t* out, size_t samples);
void FileRowToHost16(uint16_t* samples, size_t count);

}  // namespace tessela::hostapp
