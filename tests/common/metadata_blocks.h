// Metadata blocks as cameras and photo tools write them, made with exiv2: an EXIF
// block, an XMP packet and IPTC records. Programs that include this link exiv2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

namespace tessela::hostapp::testing {

struct CameraFacts {
  int width = 40, height = 30;
  double ppi = 150;
  bool centimetres = false;
  bool thumbnail = false;
  Exiv2::ByteOrder order = Exiv2::bigEndian;
};

// A block as a camera writes it: make, orientation 6 (turned), resolution, exposure,
// the pixel dimensions, and, when asked, a thumbnail in IFD1.
inline std::vector<uint8_t> CameraBlock(const CameraFacts& f) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  const Exiv2::URational r = f.centimetres ? Exiv2::URational(uint32_t(f.ppi / 2.54 * 1000 + 0.5), 1000)
                                           : Exiv2::URational(uint32_t(f.ppi), 1);
  exif["Exif.Image.XResolution"] = r;
  exif["Exif.Image.YResolution"] = r;
  exif["Exif.Image.ResolutionUnit"] = uint16_t(f.centimetres ? 3 : 2);
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  exif["Exif.Photo.PixelXDimension"] = uint32_t(f.width);
  exif["Exif.Photo.PixelYDimension"] = uint32_t(f.height);
  if (f.thumbnail) {
    const Exiv2::byte jpeg[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
    Exiv2::ExifThumb(exif).setJpegThumbnail(jpeg, sizeof jpeg);
  }
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, f.order, exif);
  return std::vector<uint8_t>(blob.begin(), blob.end());
}

inline std::string Packet(const std::string& title = "Harbour") {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"><dc:title><rdf:Alt>"
         "<rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title></rdf:Description>"
         "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::vector<uint8_t> IptcRecords() {
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.City"] = "Oslo";
  Exiv2::Iptcdatum keyword(Exiv2::IptcKey("Iptc.Application2.Keywords"));
  keyword.setValue("harbour");
  iptc.add(keyword);
  keyword.setValue("boats");
  iptc.add(keyword);
  const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
  return std::vector<uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

}  // namespace tessela::hostapp::testing
