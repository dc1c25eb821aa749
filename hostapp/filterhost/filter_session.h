// One run of a filter plug-in: the filter record and everything it points at.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tessela/host_api.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/filter_host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/raster.h"

// A channel as the channel ports suite hands it out.
struct TsChannelPort {
  const tessela::hostapp::Raster* raster = nullptr;  // null: the composite, made on first read
  int channel = 0;
  VRect bounds{};
};

namespace tessela::hostapp {

class Host;

// Input and output data handling of a filter case.
enum DataHandling : int {
  kCantFilter = 0,
  kStraight = 1,
  kBlackMat = 2,
  kGrayMat = 3,
  kWhiteMat = 4,
  kDefringe = 5,
  kBlackZap = 6,
  kGrayZap = 7,
  kWhiteZap = 8,
  kFillMask = 9,
  kBackgroundZap = 10,
  kForegroundZap = 11,
};

// Flags of a filter case.
enum : int {
  kDontCopyToDestination = 1,
  kWorksWithBlankData = 2,
  kFiltersLayerMask = 4,
  kWritesOutsideSelection = 8,
};

struct FilterSession {
  FilterSession(Host& host, LoadedPlugin& plugin, Document& document);
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  Host& host;
  LoadedPlugin& plugin;
  Document& document;
  DocState state;                 // the document as the filter found it
  const Raster* source = nullptr; // the target's pixels (shared with the history)
  int colorPlanes = 0;           // planes before the transparency plane
  bool transparency = false;      // the last plane is transparency
  int planes = 0;
  const Raster* selection = nullptr;
  FilterCaseInfo caseInfo;
  uint32_t matColor[2][4] = {};  // input and output mat per colour plane (raster scale)

  Raster dest;                    // what the filter writes, made on its first output request
  bool destMade = false;
  bool wrote = false;

  FilterRecord record{};
  BigDocumentStruct big{};
  PIDescriptorParameters descriptorParameters{};
  ReadImageDocumentDesc documentInfo{};
  std::deque<ReadChannelDesc> channelDescs;
  std::deque<TsChannelPort> ports;
  std::deque<std::string> names;
  std::unique_ptr<Raster> composite;  // for ports of the composite, on first read

  PixelBuffer inBuffer, outBuffer, maskBuffer;
  VRect outRect{};                // the output rectangle handed out last (empty: none)
  int outLo = 0, outHi = -1;
  FilterSession* previous = nullptr;

  // What advanceState does: writes back the last output buffer, then hands out
  // buffers for the rectangles and planes the record asks for now. Returns a
  // result code (0, or paramErr / memFullErr with the buffers taken away).
  OSErr Advance();
  // Writes back the last output buffer and forgets it.
  void FlushOutput();
  bool RectsEmpty() const;
  bool OwnsPort(const TsChannelPort* port) const;
  const Raster& CompositeRaster();

  void BuildDocumentInfo();
};

// The innermost running session on this thread (filters can play events that run
// other filters), or null.
FilterSession* CurrentFilterSession();

// The installed channel ports suite.
const PSChannelPortsProcs* ChannelPortsProcs();

// True when nothing lies inside the rectangle.
inline bool EmptyRect(const VRect& r) { return r.bottom <= r.top || r.right <= r.left; }

}  // namespace tessela::hostapp
