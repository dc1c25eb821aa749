// A real host and small documents to run on, for the suites that talk to the host
// in-process: as the hidden plug-ins' caller, or as a plug-in inside an entry call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "processor_call.h"
#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp::testing {

using tessela::vocabulary::FourCC;
constexpr TypeID C(const char (&s)[5]) { return FourCC(s); }

// Sample c (0 red, 1 green, 2 blue, then transparency) of pixel (x, y).
using PixelFn = std::function<uint32_t(int x, int y, int c)>;

struct DocSpec {
  int width = 16;
  int height = 16;
  ColorMode mode = ColorMode::RGB;
  int depth = 8;
  double resolution = 72.0;
  bool transparency = false;  // a normal layer instead of a background
  PixelFn pixel = [](int, int, int) { return 128u; };
};

class HostTest : public ::testing::Test {
 protected:
  explicit HostTest(HostSettings settings = {}) : host_(std::move(settings)) {
    host_.log = [this](const std::string& line) { log_ += line + "\n"; };
  }

  // Adds a one-layer document in front.
  Document& AddDocument(const DocSpec& spec) {
    DocState state;
    state.width = spec.width;
    state.height = spec.height;
    state.mode = spec.mode;
    state.depth = spec.depth;
    state.resolution = spec.resolution;
    DocumentSet& docs = host_.documents();
    const uint32_t id = docs.NewDocumentId();
    Layer layer = MakeLayer(state, 1, spec.transparency ? "Layer 1" : "Background", !spec.transparency);
    Raster& pixels = Unshare(layer.pixels);
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x)
        for (int c = 0; c < pixels.channels(); ++c) pixels.set(x, y, c, spec.pixel(x, y, c));
    state.layers.push_back(std::move(layer));
    return docs.Add(std::make_unique<Document>(id, std::move(state), "Open"));
  }

  // A flat RGB document in front: a background of the given size.
  Document& OpenDocument(int width, int height, double resolution, int depth = 8) {
    return AddDocument({.width = width, .height = height, .depth = depth, .resolution = resolution});
  }

  Host host_;
  std::string log_;
};

// The hidden plug-ins loaded from the output folder, played as their callers do.
class HelperHostTest : public HostTest {
 protected:
  HelperHostTest() {
    for (const char* name : {"Varnex Preview", "CV Processor", "TSC-Filter", "TSC-Curves"})
      host_.plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/" + name + ".tsp");
  }

  SPErr Play(TypeID event, const Descriptor* args, Descriptor& result, int32_t option = kDialogSilent) {
    return host_.Play(event, args, option, result);
  }
  SPErr PlayID(const char* stringID, const Descriptor* args, Descriptor& result, int32_t option = kDialogSilent) {
    return Play(StringIDToTypeID(stringID), args, result, option);
  }

  // Takes a registry entry out, as the plug-ins' callers do.
  std::optional<Descriptor> TakeEntry(const std::string& key) {
    std::optional<Descriptor> entry = host_.registry().Get(key);
    host_.registry().Erase(key);
    return entry;
  }
};

// The test stands in for a plug-in inside an entry call: the host's basic suite is
// stored in the frame for the length of each test.
class PluginEntryTest : public HostTest {
 protected:
  explicit PluginEntryTest(HostSettings settings = {}) : HostTest(std::move(settings)) {}
  void SetUp() override { frame::BeginEntry(host_.basicSuite(), nullptr); }
  void TearDown() override { frame::ReleaseAll(); }
};

// The pixels of a document as one raster (its visible layers composited).
inline Raster Pixels(const Document& document) { return CompositeImage(document.state(), true); }

inline bool SamePixels(const Raster& a, const Raster& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels() || a.depth() != b.depth())
    return false;
  const size_t rowBytes = static_cast<size_t>(a.width()) * a.channels() * a.bytesPerSample();
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
  return true;
}

}  // namespace tessela::hostapp::testing
