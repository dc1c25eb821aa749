// EXIF, XMP and IPTC data from file to file through every format, and what the
// host does with blocks that are damaged, too large, or describe another picture.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "../../hostapp/files/metadata.h"
#include "image_fixtures.h"
#include "metadata_blocks.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::CameraBlock;
using testing::FlatState;
using testing::PatternRaster;
using testing::CameraFacts;
using testing::IptcRecords;
using testing::Packet;
using testing::TempDir;

SharedBytes Shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }
SharedBytes Shared(const std::string& s) { return std::make_shared<const Bytes>(s.begin(), s.end()); }

struct FormatCase {
  const char* name;
  ColorMode mode;
  int depth;
  bool holdsIptc;
};

TEST(Metadata, EveryFormatCarriesWhatItHolds) {
  const FormatCase cases[] = {
      {"a.png", ColorMode::RGB, 8, false},       {"b.png", ColorMode::Grayscale, 16, false},
      {"c.tif", ColorMode::RGB, 16, true},       {"d.tif", ColorMode::Grayscale, 8, true},
      {"e.jpg", ColorMode::RGB, 8, true},        {"f.psd", ColorMode::RGB, 8, true},
      {"g.psd", ColorMode::Grayscale, 16, true},
  };
  TempDir dir;
  const Bytes exif = CameraBlock({});
  const std::string packet = Packet();
  const Bytes iptc = IptcRecords();
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    const DocState state = FlatState(PatternRaster(40, 30, ColorChannelCount(c.mode), c.depth), c.mode, 150);
    WriteImageFile(path, state, Metadata{Shared(exif), Shared(packet), Shared(iptc)}, {});
    const ImageContent back = ReadImageFile(path);

    ASSERT_TRUE(back.exif);
    EXPECT_EQ(*back.exif, exif) << "nothing to put right: carried byte for byte";
    const ExifReading reading = ReadExif(*back.exif);
    EXPECT_EQ(reading.orientation, 6);
    EXPECT_DOUBLE_EQ(reading.resolution, 150);
    EXPECT_NE(ExifText(*back.exif).find("Make: Canon"), std::string::npos);

    ASSERT_TRUE(back.xmp);
    EXPECT_EQ(std::string(back.xmp->begin(), back.xmp->end()), packet);
    const auto xmp = XmpProperties(*back.xmp);
    ASSERT_TRUE(xmp.count("Xmp.dc.title"));
    EXPECT_NE(xmp.at("Xmp.dc.title").find("Harbour"), std::string::npos);
    EXPECT_EQ(xmp.count("Xmp.xmp.Rating") ? xmp.at("Xmp.xmp.Rating") : "", "4");

    if (!c.holdsIptc) {
      EXPECT_FALSE(back.iptc) << "PNG has no place for IPTC records";
      continue;
    }
    ASSERT_TRUE(back.iptc);
    const auto datasets = IptcDatasets(*back.iptc);
    EXPECT_EQ(datasets.count("Iptc.Application2.City") ? datasets.at("Iptc.Application2.City") : "", "Oslo");
    EXPECT_EQ(datasets.count("Iptc.Application2.Keywords") ? datasets.at("Iptc.Application2.Keywords") : "",
              "harbour, boats");
  }
}

// What a saved file's EXIF says about the picture matches the picture: the old
// thumbnail goes, resolution and pixel dimensions become the image's, and the
// rest of the block is what the camera wrote.
TEST(Metadata, SavedExifDescribesTheSavedImage) {
  struct Case {
    const char* what;
    CameraFacts block;
    double ppi;          // the document's
    double statedPpi;    // what the saved block states
    bool sameBytes;      // nothing to put right
  };
  const Case cases[] = {
      {"in agreement", {}, 150, 150, true},
      {"little-endian, in agreement", {40, 30, 150, false, false, Exiv2::littleEndian}, 150, 150, true},
      {"a thumbnail", {40, 30, 150, false, true}, 150, 150, false},
      {"another resolution", {40, 30, 72}, 300, 300, false},
      {"in centimetres", {40, 30, 150, true}, 300, 300, false},
      {"other dimensions", {4000, 3000, 150}, 150, 150, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes block = CameraBlock(c.block);
    Exiv2::ExifData before;
    Exiv2::ExifParser::decode(before, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_EQ(before.findKey(Exiv2::ExifKey("Exif.Thumbnail.JPEGInterchangeFormat")) != before.end(),
              c.block.thumbnail);

    const std::string path = dir.File("out.jpg");
    WriteImageFile(path, FlatState(PatternRaster(40, 30, 3, 8), ColorMode::RGB, c.ppi), Shared(block), {});
    const ImageContent back = ReadImageFile(path);
    ASSERT_TRUE(back.exif);
    EXPECT_EQ(*back.exif == block, c.sameBytes);

    Exiv2::ExifData after;
    Exiv2::ExifParser::decode(after, back.exif->data(), static_cast<uint32_t>(back.exif->size()));
    for (const Exiv2::Exifdatum& d : after) EXPECT_NE(d.groupName(), "Thumbnail") << d.key();
    const ExifReading reading = ReadExif(*back.exif);
    EXPECT_NEAR(reading.resolution, c.statedPpi, 0.01);
    EXPECT_EQ(reading.orientation, 6);
    EXPECT_EQ(after["Exif.Photo.PixelXDimension"].toLong(), 40);
    EXPECT_EQ(after["Exif.Photo.PixelYDimension"].toLong(), 30);
    EXPECT_EQ(after["Exif.Image.Make"].toString(), "Canon");
    EXPECT_EQ(after["Exif.Photo.ExposureTime"].toString(), "1/125");
  }
}

// Blocks that cannot be read, or are larger than any real photograph's, are left
// out with a warning naming the file; the image itself opens.
TEST(Metadata, DamagedOrOversizedBlocksAreLeftOutWithAWarning) {
  // Offsets pointing past the end and a loop back to IFD0: exiv2 finds no tag.
  const Bytes noTags = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
                        0x0F, 0x01, 2, 0, 0xFF, 0xFF, 0, 0, 0x00, 0x10, 0, 0,
                        0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  const std::string notXml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF unclosed";
  const Bytes notIptc = {0x1C, 0x02, 0x5A, 0xFF, 0xFF, 'O', 's'};  // a dataset claiming 65535 bytes
  const std::string huge = Packet(std::string(kMaxMetadataBytes, 'a'));
  struct Case {
    const char* file;
    Metadata metadata;
    const char* warning;
  };
  const Case cases[] = {
      {"exif.jpg", {Shared(noTags), nullptr, nullptr}, "the EXIF data is left out"},
      {"exif.psd", {Shared(noTags), nullptr, nullptr}, "the EXIF data is left out"},
      {"xmp.png", {nullptr, Shared(notXml), nullptr}, "the XMP data is left out"},
      {"xmp.tif", {nullptr, Shared(notXml), nullptr}, "the XMP data is left out"},
      {"iptc.jpg", {nullptr, nullptr, Shared(notIptc)}, "the IPTC data is left out"},
      {"iptc.tif", {nullptr, nullptr, Shared(notIptc)}, "the IPTC data is left out"},
      {"huge.psd", {nullptr, Shared(huge), nullptr}, "more than the"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    WriteImageFile(path, FlatState(PatternRaster(16, 12, 3, 8), ColorMode::RGB, 96), c.metadata, {});
    ::testing::internal::CaptureStderr();
    ImageContent back;
    EXPECT_NO_THROW(back = ReadImageFile(path));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(back.state.width, 16);
    EXPECT_FALSE(back.exif);
    EXPECT_FALSE(back.xmp);
    EXPECT_FALSE(back.iptc);
    EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
  }
}

TEST(Metadata, HostileWrappingsAreRefusedQuickly) {
  // Nothing but "Exif\0\0" prefixes, as many as a raw profile may hold.
  Bytes prefixes;
  for (int i = 0; i < 400000; ++i) prefixes.insert(prefixes.end(), {'E', 'x', 'i', 'f', 0, 0});
  EXPECT_TRUE(ExifFromApp1(prefixes).empty());
  // One prefix is taken off, a second is not data.
  const Bytes block = CameraBlock({});
  Bytes once = {'E', 'x', 'i', 'f', 0, 0};
  once.insert(once.end(), block.begin(), block.end());
  EXPECT_EQ(ExifFromApp1(once), block);
  Bytes twice = {'E', 'x', 'i', 'f', 0, 0};
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_TRUE(ExifFromApp1(twice).empty());
  // Blocks beyond the bound are never handed to exiv2.
  Bytes big = block;
  big.resize(kMaxMetadataBytes + 1);
  EXPECT_NE(ReadExif(big).problem.find("more than"), std::string::npos);
  EXPECT_TRUE(ExifForSaving(big, 40, 30, 150).empty());
  EXPECT_TRUE(XmpProperties(Bytes(kMaxMetadataBytes + 1, ' ')).empty());
  for (size_t cut = 0; cut < block.size(); ++cut) {
    const Bytes part(block.begin(), block.begin() + static_cast<long>(cut));
    EXPECT_NO_THROW((void)ExifText(part));
    EXPECT_NO_THROW((void)ExifForSaving(part, 40, 30, 150));
  }
}

// A JPEG segment holds at most 64 KB: a larger XMP packet is left out of a saved
// JPEG with a warning that names the file and says what is missing; the EXIF data
// beside it is kept, and formats without that bound keep the packet whole.
TEST(Metadata, AnXmpPacketTooLargeForAJpegIsLeftOutWithAWarning) {
  Host host;
  std::vector<std::string> warnings;
  host.log = [&warnings](const std::string& line) { warnings.push_back(line); };
  TempDir dir;
  const std::string packet = Packet("Harbour " + std::string(70000, 'x'));
  const Bytes exif = CameraBlock({});
  const DocState state = FlatState(PatternRaster(40, 30, 3, 8), ColorMode::RGB, 150);
  for (const char* name : {"big.jpg", "big.tif"}) {
    SCOPED_TRACE(name);
    warnings.clear();
    const std::string path = dir.File(name);
    WriteImageFile(path, state, Metadata{Shared(exif), Shared(packet), nullptr}, {});
    const ImageContent back = ReadImageFile(path);
    ASSERT_TRUE(back.exif);
    if (std::string(name).ends_with(".jpg")) {
      EXPECT_FALSE(back.xmp);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("Save \"" + path + "\": warning: the XMP data (69 KB) is left out"), std::string::npos)
          << warnings[0];
    } else {
      ASSERT_TRUE(back.xmp);
      EXPECT_EQ(back.xmp->size(), packet.size());
      EXPECT_TRUE(warnings.empty());
    }
  }
}

// A block the reader accepts must read after it is made ready for saving as the
// tags meant, and a second pass must leave it as it is: a saved file carries nothing
// the program would call damaged or read otherwise. Inputs fuzz runs found: values
// stored at offsets inside the block's header or inside its directory, which an
// in-place write of the new resolution overwrote. The first byte says how the rest
// is given (0: the bare block, 1: an APP1 segment).
TEST(Metadata, ABlockMadeReadyForSavingReadsBackAsMeant) {
  for (const char* name : {"exif-saved-block-fails-its-reader", "exif-offset-into-directory-rewritten-in-place"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TESSELA_SOURCE_DIR) + "/fuzz/regressions/" + name;
    const std::string bytes = testing::ReadBytes(path);
    ASSERT_GT(bytes.size(), 1u) << path;
    const Bytes file(bytes.begin(), bytes.end());
    const Bytes rest(file.begin() + 1, file.end());
    const Bytes block = file[0] % 6 == 1 ? ExifFromApp1(rest) : rest;
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(ReadExif(block).problem, "");
    const Bytes saved = ExifForSaving(block, 640, 480, 300);
    ASSERT_FALSE(saved.empty());
    const ExifReading back = ReadExif(saved);
    EXPECT_EQ(back.problem, "");
    EXPECT_DOUBLE_EQ(back.resolution, 300);
    EXPECT_EQ(ExifForSaving(saved, 640, 480, 300), saved);
  }
}

}  // namespace
}  // namespace tessela::hostapp
