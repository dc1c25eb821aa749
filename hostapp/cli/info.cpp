// tessela info IMAGE [HOST OPTIONS] [--json]
//
// The document's properties as a person reads them, then the descriptors the
// host answers Get with for the document, each layer and each channel.
#include <cstdio>
#include <sstream>

#include "cli.h"
#include "common.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::cli {
namespace {

using namespace hostapp;

RefElement Element(TypeID cls, TypeID form) {
  RefElement e;
  e.desiredClass = cls;
  e.form = form;
  return e;
}

Descriptor GetOrEmpty(Host& host, const Reference& ref) {
  Descriptor d;
  if (host.Get(ref, d) != kNoErr) d.Clear();
  return d;
}

int RunInfo(HostOptions options, const std::string& path, bool jsonOnly) {
  options.quiet = true;
  std::unique_ptr<Host> host;
  Document* doc = nullptr;
  try {
    host = MakeHost(options);
    doc = &OpenDocumentFile(host->documents(), path);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela info: %s\n", e.what());
    return 1;
  }

  RefElement byId = Element(code::classDocument, formIdentifier);
  byId.identifier = doc->id();
  Reference whole;
  whole.Append(byId);
  const Descriptor d = GetOrEmpty(*host, whole);

  if (!jsonOnly) {
    const DocState& s = doc->state();
    std::printf("File:        %s\n", doc->path().c_str());
    std::printf("Format:      %s\n", FormatName(doc->format()));
    std::printf("Size:        %d x %d pixels (%.2f x %.2f points)\n", s.width, s.height, s.width * 72.0 / s.resolution,
                s.height * 72.0 / s.resolution);
    std::printf("Resolution:  %g pixels/inch\n", s.resolution);
    std::printf("Mode:        %s, %d bits per channel\n", ModeName(s.mode), s.depth);
    std::printf("Profile:     %s\n", s.profile.empty() ? "(none)" : s.profile.name.c_str());
    std::string exif;
    int tags = 0;
    if (d.GetString(StringIDToTypeID("EXIF"), exif)) {
      std::stringstream pieces(exif);
      std::string piece;
      while (std::getline(pieces, piece, '\r'))
        if (piece.rfind("EXIF tag 1", 0) == 0) ++tags;
    }
    std::printf("EXIF:        %s\n", tags ? (std::to_string(tags) + " tags").c_str() : "(none)");
    auto counted = [](size_t n, const char* one, const char* many) {
      return n == 0 ? std::string("(none)") : std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const size_t xmp = doc->xmp() ? XmpProperties(*doc->xmp()).size() : 0;
    const size_t iptc = doc->iptc() ? IptcDatasets(*doc->iptc()).size() : 0;
    std::printf("XMP:         %s\n", counted(xmp, "property", "properties").c_str());
    std::printf("IPTC:        %s\n", counted(iptc, "field", "fields").c_str());
    std::printf("Layers:      %zu%s\n", s.layers.size(), s.hasBackground() ? " (with a background)" : "");
    for (size_t i = s.layers.size(); i-- > 0;) {
      const Layer& l = s.layers[i];
      std::printf("  %-24s %s %5.1f%% %s%s\n", l.name.c_str(), BlendModeInfo(l.blend).title, l.opacity,
                  l.visible ? "" : "hidden ", l.mask ? "masked" : "");
    }
    std::printf("Channels:    %d colour, %zu alpha\n", s.colorChannels(), s.alphas.size());
    std::printf("\nDocument descriptor:\n");
  }
  std::printf("%s\n", DescriptorToJson(d).c_str());

  const DocState& s = doc->state();
  for (int position = 0; position < static_cast<int>(s.layers.size()); ++position) {
    RefElement layer = Element(code::classLayer, formIndex);
    layer.index = static_cast<uint32_t>(s.PositionToLayerIndex(position));
    Reference r;
    r.Append(layer);
    r.Append(byId);
    if (!jsonOnly) std::printf("\nLayer index %u descriptor:\n", layer.index);
    std::printf("%s\n", DescriptorToJson(GetOrEmpty(*host, r)).c_str());
  }
  const int channels = s.colorChannels() + static_cast<int>(s.alphas.size());
  for (int c = 1; c <= channels; ++c) {
    RefElement channel = Element(code::classChannel, formIndex);
    channel.index = static_cast<uint32_t>(c);
    Reference r;
    r.Append(channel);
    r.Append(byId);
    if (!jsonOnly) std::printf("\nChannel index %d descriptor:\n", c);
    std::printf("%s\n", DescriptorToJson(GetOrEmpty(*host, r)).c_str());
  }
  return 0;
}

struct InfoOptions {
  HostOptions host;
  std::string image;
  bool json = false;
};

CommandRunner DeclareInfo(CLI::App& command) {
  auto o = std::make_shared<InfoOptions>();
  command.add_option("IMAGE", o->image, "the image file")->required();
  command.add_flag("--json", o->json, "only the descriptors, as JSON");
  AddHostOptions(command, o->host);
  return [o] { return RunInfo(o->host, o->image, o->json); };
}

const bool registered = RegisterCliCommand(
    {"info", "show an image's properties and the descriptors the host answers for it",
     "Shows an image's properties as the host holds them (size, resolution, mode and depth, profile, EXIF, XMP, IPTC, "
     "layers, channels), then the descriptors Get answers for the document, each layer and each channel.",
     "  tessela info photo.jpg\n"
     "      the properties, then the descriptors\n"
     "  tessela info --json photo.jpg\n"
     "      only the descriptors, one JSON object each\n",
     &DeclareInfo});

}  // namespace
}  // namespace tessela::cli
