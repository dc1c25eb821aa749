// A hand-made EXIF block in big-endian order, as a camera writes it: IFD0 with
// Make and Model and a pointer to the Exif IFD holding exposure time, ISO and the
// original date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessela::hostapp::testing {

inline std::vector<uint8_t> CameraExif() {
  std::vector<uint8_t> b;
  auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); };
  auto u32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  };
  // Header
  b.insert(b.end(), {'M', 'M', 0, 42});
  u32(8);
  // IFD0 at 8: three entries -> 2 + 36 + 4 = 42 bytes, data from 50
  u16(3);
  u16(271), u16(2), u32(6), u32(50);        // Make "Canon\0" at 50
  u16(272), u16(2), u32(4), u32(0x45533500);  // Model "ES5\0" inline
  u16(34665), u16(4), u32(1), u32(56);      // Exif IFD at 56
  u32(0);
  b.insert(b.end(), {'C', 'a', 'n', 'o', 'n', 0});  // 50..55
  // Exif IFD at 56: three entries -> 2 + 36 + 4 = 42 bytes, data from 98
  u16(3);
  u16(33434), u16(5), u32(1), u32(98);    // ExposureTime 1/125 at 98
  u16(34855), u16(3), u32(1), u32(200u << 16);  // ISOSpeedRatings 200 (inline, left-justified)
  u16(36867), u16(2), u32(20), u32(106);  // DateTimeOriginal at 106
  u32(0);
  u32(1), u32(125);                                   // 98..105
  std::string date = "2023:05:17 10:20:30";
  b.insert(b.end(), date.begin(), date.end());
  b.push_back(0);                                     // 106..125
  return b;
}

}  // namespace tessela::hostapp::testing
