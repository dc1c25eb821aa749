#include "ui/source_picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/protocol/preview_helper.h"

namespace varnex {

namespace {

using namespace tessela::frame;

namespace helper = tessela::protocol::preview_helper;
// The rows are fetched in at most this many strips, so neither the number of plays
// nor the memory of one strip grows without bound with the document.
constexpr int32_t kMaxStrips = 16;

// Plays one helper request and takes its reply out of the registry.
DescriptorOwner Ask(int32_t command, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0) {
  DescriptorOwner request = MakeDescriptor();
  Descriptors().PutInteger(request.get(), StringID(helper::kCommandKey), command);
  if (command == helper::kPixelFetch) {
    Descriptors().PutInteger(request.get(), StringID(helper::kOffsetXKey), x);
    Descriptors().PutInteger(request.get(), StringID(helper::kOffsetYKey), y);
    Descriptors().PutInteger(request.get(), StringID(helper::kWidthKey), width);
    Descriptors().PutInteger(request.get(), StringID(helper::kHeightKey), height);
  }
  Registry().Erase(helper::kImageReply);
  DescriptorOwner result;
  // The helper always reports a failure; its answer is the registry entry.
  ActionControl().Play(result.out(), StringID(helper::kEvent), request.get(), kDialogSilent);
  DescriptorOwner reply;
  if (Registry().Get(helper::kImageReply, reply.out()) != 0) return DescriptorOwner();
  Registry().Erase(helper::kImageReply);
  return reply;
}

int32_t Integer(const DescriptorOwner& reply, const char* key) {
  int32_t value = 0;
  if (!reply || Descriptors().GetInteger(reply.get(), StringID(key), &value) != 0) return 0;
  return value;
}

// One sample as 0..255, from 8 bits or the host's 16-bit range 0..32768.
uint8_t Sample(const uint8_t* p, int32_t bytes) {
  if (bytes == 1) return *p;
  uint16_t v = 0;
  std::copy(p, p + 2, reinterpret_cast<uint8_t*>(&v));
  return static_cast<uint8_t>(std::min<uint32_t>(v, 32768) * 255 / 32768);
}

}  // namespace

wxImage FetchSourcePicture(int side) {
  try {
    const DescriptorOwner size = Ask(helper::kSizeQuery);
    const int32_t width = Integer(size, helper::kWidthKey), height = Integer(size, helper::kHeightKey);
    const int32_t depth = Integer(size, helper::kDepthKey);
    if (width <= 0 || height <= 0 || (depth != 8 && depth != 16) || side <= 0) return wxImage();
    const int32_t bytes = depth / 8;
    const double scale = std::min(1.0, std::min(static_cast<double>(side) / width, static_cast<double>(side) / height));
    const int outW = std::max(1, static_cast<int>(width * scale)), outH = std::max(1, static_cast<int>(height * scale));
    wxImage picture(outW, outH, true);
    const int32_t strip = (height + kMaxStrips - 1) / kMaxStrips;
    for (int32_t top = 0; top < height; top += strip) {
      const int32_t rows = std::min(strip, height - top);
      const DescriptorOwner reply = Ask(helper::kPixelFetch, 0, top, width, rows);
      const int32_t rowBytes = Integer(reply, helper::kRowBytesKey), planes = Integer(reply, helper::kPlanesKey);
      int32_t length = 0;
      // The answer must hold every pixel asked for before one is read.
      if (!reply || planes < 1 || planes > 64 || rowBytes < int64_t{width} * planes * bytes ||
          Descriptors().GetDataLength(reply.get(), StringID(helper::kDataKey), &length) != 0 ||
          length != int64_t{rowBytes} * rows)
        return wxImage();
      std::vector<uint8_t> data(static_cast<size_t>(length));
      if (Descriptors().GetData(reply.get(), StringID(helper::kDataKey), data.data()) != 0) return wxImage();
      for (int y = 0; y < outH; ++y) {
        const int32_t source = std::min<int32_t>(height - 1, static_cast<int32_t>(y / scale));
        if (source < top || source >= top + rows) continue;
        const uint8_t* row = data.data() + static_cast<size_t>(source - top) * rowBytes;
        for (int x = 0; x < outW; ++x) {
          const uint8_t* pixel = row + static_cast<size_t>(std::min<int32_t>(width - 1, x / scale)) * planes * bytes;
          const uint8_t r = Sample(pixel, bytes);
          const bool colour = planes >= 3;
          picture.SetRGB(x, y, r, colour ? Sample(pixel + bytes, bytes) : r, colour ? Sample(pixel + 2 * bytes, bytes) : r);
        }
      }
    }
    return picture;
  } catch (const HostError&) {
    return wxImage();
  }
}

}  // namespace varnex
