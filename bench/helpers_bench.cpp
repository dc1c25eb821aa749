// Measures the Histogram filter and the preview helper's mean level on a
// 24-megapixel image against one plain read of the same pixels through the
// channel ports (the "Bench Channel Read" yardstick filter), all played through
// the host. Prints the median of several runs and the ratio to the plain read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/codes.h"

namespace code = tessela::code;

using namespace tessela::hostapp;

namespace {

constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

Document& AddNoise(Host& host, ColorMode mode, int width, int height) {
  DocState state;
  state.width = width;
  state.height = height;
  state.mode = mode;
  state.depth = 8;
  Layer layer = MakeLayer(state, 1, "Background", true);
  Raster& pixels = Unshare(layer.pixels);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels.row(y);
    for (size_t i = 0; i < static_cast<size_t>(width) * pixels.channels(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      row[i] = static_cast<uint8_t>(seed >> 24);
    }
  }
  state.layers.push_back(std::move(layer));
  const uint32_t id = host.documents().NewDocumentId();
  auto document = std::make_unique<Document>(id, std::move(state), "Open");
  document->ReserveIds(2);
  return host.documents().Add(std::move(document));
}

double MedianMs(Host& host, TypeID event, const Descriptor* args, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Descriptor result;
    const auto start = std::chrono::steady_clock::now();
    const SPErr code = host.Play(event, args, kDialogDontDisplay, result);
    const auto stop = std::chrono::steady_clock::now();
    if (code != kNoErr && code != 1) {
      std::string message;
      result.GetString(code::keyMessage, message);
      std::fprintf(stderr, "%s failed: %d %s\n", FourCCText(event).c_str(), static_cast<int>(code), message.c_str());
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int width = 6000, height = 4000;  // 24 megapixels

  Host host;
  host.log = [](const std::string&) {};
  for (const char* name : {"TSC-Filter", "Varnex Preview", "Bench Channel Read"})
    host.plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/" + name + ".tsp");
  const TypeID read = C("BnRd");
  const TypeID histogram = C("hstg");
  const TypeID helper = StringIDToTypeID("788F5A74-B008-4992-839A-4818417D2B2D");

  std::printf("helpers benchmark: %d x %d pixels, 8 bits, median of %d runs\n", width, height, runs);

  Document& rgb = AddNoise(host, ColorMode::RGB, width, height);
  Descriptor requests;
  List list;
  for (const char* text : {"Shadow=L002", "Mid=M050", "Light=H098"}) list.Append(Value::String(text));
  requests.Put(code::keyValues, Value::ListOf(std::move(list)));
  Descriptor callOnly;
  callOnly.Put(C("Skip"), Value::Boolean(true));
  const double callRgb = MedianMs(host, read, &callOnly, runs);
  const double readRgb = MedianMs(host, read, nullptr, runs);
  const double measured = MedianMs(host, histogram, &requests, runs);
  std::printf("RGB   filter call alone        %8.1f ms\n", callRgb);
  std::printf("RGB   plain channel-port read  %8.1f ms\n", readRgb);
  std::printf("RGB   Histogram filter         %8.1f ms   ratio %.2f\n", measured, measured / readRgb);
  host.documents().Close(rgb.id());

  AddNoise(host, ColorMode::Grayscale, width, height);
  Descriptor mean;
  mean.Put(StringIDToTypeID("command"), Value::Integer(2));
  const double callGrey = MedianMs(host, read, &callOnly, runs);
  const double readGrey = MedianMs(host, read, nullptr, runs);
  const double meanMs = MedianMs(host, helper, &mean, runs);
  std::printf("Grey  filter call alone        %8.1f ms\n", callGrey);
  std::printf("Grey  plain channel-port read  %8.1f ms\n", readGrey);
  std::printf("Grey  preview helper mean      %8.1f ms   ratio %.2f\n", meanMs, meanMs / readGrey);
  return 0;
}
