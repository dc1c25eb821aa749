// Writes the seed corpora of the host-side fuzz targets into OUTDIR/<target>/:
// small images of every kind the savers make, EXIF blocks in each wrapping, XMP and IPTC blocks, the
// host's own ICC profiles, descriptors as JSON, action files and processor calls,
// all made by the host's own writers; the hand-written seeds of SEEDDIR/<target>/;
// and the condition lists of the module descriptions given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "action_file.h"
#include "files/codecs.h"
#include "files/color.h"
#include "files/metadata.h"
#include "tessela/hostapp/descriptor_io.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/vocabulary.h"
#include "processor_call.h"

namespace {

namespace fs = std::filesystem;
using namespace tessela;
using namespace tessela::hostapp;
using testing::CurvePoint;
using testing::ParameterObject;
using testing::ProcessorCallDescriptor;

// Taking a reference to char[5] admits just literals of four characters plus the terminator, so a
// shorter code must be padded with spaces, as in "Nm  ".
constexpr TypeID C(const char (&code)[5]) { return vocabulary::FourCC(code); }

// Gives each seed its place, root/target/name. Scratch files sit directly in the root, beside the
// target directories, so they don't land among a target's seeds.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  // Makes the target's directory on first use. A name used twice for one target replaces the
  // earlier seed, which is why callers number or prefix their names. A failed stream throws, and
  // main turns that into exit code 1.
  void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
  }
  // The text goes out byte for byte, with no terminator or newline added.
  void Add(const std::string& target, const std::string& name, const std::string& text) {
    Add(target, name, Bytes(text.begin(), text.end()));
  }
  // Only builds the path. The caller creates the file and removes it once its bytes are read.
  fs::path Scratch(const std::string& name) const { return root_ / ("scratch-" + name); }

 private:
  fs::path root_;
};

// A file that can't be opened gives empty bytes rather than an error. Binary mode keeps line ends
// and zero bytes as they are.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An EXIF block with fields from the image, photo and GPS directories. Its stated width of 64
// matches neither the 7 pixels of the images made here nor the 640 that exif_fuzz.cpp passes to
// ExifForSaving.
Bytes CameraExif() {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Corvane";
  exif["Exif.Image.Model"] = "Test Camera";
  // The C++ type picks the stored EXIF type: uint16_t gives a SHORT, and uint32_t further down a
  // LONG. Dropping the cast would store a signed type instead.
  exif["Exif.Image.Orientation"] = uint16_t(6);
  exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
  exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
  exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:00:00";
  exif["Exif.Photo.PixelXDimension"] = uint32_t(64);
  // Exiv2 parses the string by the tag's own type, here three rationals for degrees, minutes and
  // seconds.
  exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
  return Bytes(blob.begin(), blob.end());
}

std::string XmpPacket() {
  return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"><dc:title><rdf:Alt>"
         "<rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title></rdf:Description>"
         "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

Bytes IptcRecords() {
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.City"] = "Oslo";
  iptc["Iptc.Application2.Keywords"] = "harbour";
  const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
  // The buffer belongs to buf and goes away with it, so the bytes are copied out before returning.
  return Bytes(buf.pData_, buf.pData_ + buf.size_);
}

// Fills a raster from a fixed formula, so each run gives the same pixels. The remainder keeps
// samples within 0 to maxValue: with a maxValue of 255, x = 1, y = 0, c = 0 gives 31 * 211 = 6541,
// stored as 141.
Raster Pattern(int width, int height, int channels, int depth) {
  Raster raster(width, height, channels, depth);
  const uint32_t maxValue = Raster::MaxValue(depth);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        raster.set(x, y, c, static_cast<uint32_t>((x * 31 + y * 17 + c * 53) * 211) % (maxValue + 1));
  return raster;
}

// Builds a 7 by 5 document in memory. Every raster in it shares the document's width, height and
// depth, and masks and alphas have one channel, the same rules image_file_fuzz.cpp checks on
// whatever is read back.
DocState Image(ColorMode mode, int depth, bool alpha, bool layered) {
  DocState s;
  s.width = 7;
  s.height = 5;
  s.mode = mode;
  s.depth = depth;
  s.resolution = 300;
  const int colors = ColorChannelCount(mode);
  // Just these two modes get a built-in profile. A CMYK image is left without one.
  if (mode == ColorMode::RGB || mode == ColorMode::Grayscale) {
    s.profile.bytes = std::make_shared<const Bytes>(mode == ColorMode::RGB ? SRGBProfileBytes() : GrayProfileBytes());
    s.profile.name = IccDescription(*s.profile.bytes);
  }
  Layer base;
  base.id = 1;
  // Without alpha the base is a background holding colour channels alone. With alpha it is an
  // ordinary layer with one channel more, so RGB goes from 3 to 4.
  base.background = !alpha;
  base.name = base.background ? "Background" : "Layer 0";
  base.pixels = MakeShared(Pattern(s.width, s.height, colors + (alpha ? 1 : 0), depth));
  s.layers.push_back(std::move(base));
  if (layered) {
    Layer top;
    top.id = 2;
    top.name = "Top";
    top.opacity = 60;
    top.blend = BlendMode::Multiply;
    // The upper layer carries a transparency channel even when alpha is false, as it isn't a
    // background.
    top.pixels = MakeShared(Pattern(s.width, s.height, colors + 1, depth));
    top.mask = MakeShared(Pattern(s.width, s.height, 1, depth));
    s.layers.push_back(std::move(top));
    AlphaChannel saved;
    saved.id = 3;
    saved.name = "Alpha 1";
    saved.pixels = MakeShared(Pattern(s.width, s.height, 1, depth));
    s.alphas.push_back(std::move(saved));
    s.targetLayer = 1;
  }
  return s;
}

// Saves every kind in every format through the host's own writer. The writer takes a path, so each
// image goes to a scratch file whose bytes then become the seed. PNG and PSD give one seed per
// kind and JPEG and TIFF two, so at most 4 formats * 9 kinds yield 54 seeds.
void ImageSeeds(Corpus& corpus) {
  // Kept in a variable because begin() and end() below must come from the same string. Two calls
  // to XmpPacket() would give iterators into two different ones.
  const std::string packet = XmpPacket();
  const Metadata metadata{std::make_shared<const Bytes>(CameraExif()),
                          std::make_shared<const Bytes>(packet.begin(), packet.end()),
                          std::make_shared<const Bytes>(IptcRecords())};
  struct Kind {
    const char* name;
    ColorMode mode;
    int depth;
    // withExif switches all three metadata blocks together: EXIF, XMP and IPTC.
    bool alpha, layered, withExif;
  };
  const Kind kinds[] = {
      {"rgb8", ColorMode::RGB, 8, false, false, true},    {"rgb16", ColorMode::RGB, 16, false, false, false},
      {"rgba8", ColorMode::RGB, 8, true, false, false},   {"rgba16", ColorMode::RGB, 16, true, false, true},
      {"gray8", ColorMode::Grayscale, 8, false, false, true}, {"graya16", ColorMode::Grayscale, 16, true, false, false},
      {"cmyk8", ColorMode::CMYK, 8, false, false, false}, {"layers8", ColorMode::RGB, 8, false, true, true},
      {"layers16", ColorMode::Grayscale, 16, true, true, false},
  };
  struct Format {
    const char* target;
    FileFormat format;
    const char* extension;
  };
  const Format formats[] = {{"png", FileFormat::PNG, "png"},
                            {"jpeg", FileFormat::JPEG, "jpg"},
                            {"tiff", FileFormat::TIFF, "tif"},
                            {"psd", FileFormat::PSD, "psd"}};
  for (const Format& format : formats) {
    for (const Kind& kind : kinds) {
      // Variant 0 is an uncompressed TIFF or a JPEG at quality 10, variant 1 a compressed TIFF or
      // a JPEG at quality 3. The other formats leave the loop after their first seed, since
      // neither option is meant for them.
      for (int variant = 0; variant < 2; ++variant) {
        SaveOptions options;
        options.format = format.format;
        options.tiffCompress = variant == 1;
        options.jpegQuality = variant == 1 ? 3 : 10;
        const fs::path scratch = corpus.Scratch(std::string(kind.name) + "." + format.extension);
        try {
          WriteImageFile(scratch.string(), Image(kind.mode, kind.depth, kind.alpha, kind.layered),
                         kind.withExif ? metadata : Metadata{}, options);
        } catch (const HostFailure&) {
          continue;  // a kind this format cannot hold
        }
        corpus.Add(format.target, std::string(kind.name) + "-" + std::to_string(variant), ReadAll(scratch));
        fs::remove(scratch);
        if (format.format == FileFormat::PNG || format.format == FileFormat::PSD) break;  // no options
      }
    }
  }
}

// Each seed starts with the mode byte that exif_fuzz.cpp takes modulo 6 to choose its reader, so
// the numbers here must follow the cases of its switch.
void ExifSeeds(Corpus& corpus) {
  const Bytes block = CameraExif();
  // rest is taken by value, so putting the mode in front leaves the caller's block unchanged for
  // the next wrapping.
  auto with = [](uint8_t mode, Bytes rest) {
    rest.insert(rest.begin(), mode);
    return rest;
  };
  corpus.Add("exif", "block", with(0, block));
  // Spelled out as a list because the header ends in two zero bytes, which a plain string
  // conversion would cut off.
  Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), block.begin(), block.end());
  corpus.Add("exif", "app1", with(1, app1));
  // The text form has the profile's name, then the byte count right-aligned to eight columns, then
  // hex digits. A count of 212 gets five spaces in front. The min keeps the unsigned subtraction
  // from wrapping if the count ever has more than eight digits.
  std::string raw = "\nexif\n" + std::string(8 - std::min<size_t>(8, std::to_string(block.size()).size()), ' ') +
                    std::to_string(block.size()) + "\n";
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < block.size(); ++i) {
    raw += hex[block[i] >> 4];
    raw += hex[block[i] & 15];
    // Breaks the line after 36 bytes, which is 72 hex digits.
    if (i % 36 == 35) raw += '\n';
  }
  raw += '\n';
  corpus.Add("exif", "raw-profile", with(2, Bytes(raw.begin(), raw.end())));
  // Mode 3 reads a whole TIFF file, so the saver makes one around the same block.
  const fs::path scratch = corpus.Scratch("exif.tif");
  WriteImageFile(scratch.string(), Image(ColorMode::RGB, 8, false, false), std::make_shared<const Bytes>(block), {});
  corpus.Add("exif", "tiff-file", with(3, ReadAll(scratch)));
  fs::remove(scratch);
  const std::string xmp = XmpPacket();
  corpus.Add("exif", "xmp", with(4, Bytes(xmp.begin(), xmp.end())));
  corpus.Add("exif", "iptc", with(5, IptcRecords()));
}

void IccSeeds(Corpus& corpus) {
  struct Profile {
    const char* name;
    Bytes bytes;
    uint8_t choice;  // see icc_fuzz.cpp: bit 0 grey, bit 3 to the profile
  };
  // The choice bytes spread over the options icc_fuzz.cpp unpacks. 0x2C is 16 bits, to the
  // profile, intent 2; 0x5B is grey with alpha, 8 bits, to the profile, intent 1, with black
  // point; 0x36 is RGB with alpha, 16 bits, from the profile, intent 3. Bit 0 has to be set for
  // the grey profiles, or the image and the profile would differ in colour channels.
  const Profile profiles[] = {{"srgb", SRGBProfileBytes(), 0x00},
                              {"srgb-to", SRGBProfileBytes(), 0x2C},
                              {"gray", GrayProfileBytes(), 0x01},
                              {"gray-to", GrayProfileBytes(), 0x5B},
                              {"adobe", NamedRGBProfile("Adobe RGB (1998)"), 0x12},
                              {"apple", NamedRGBProfile("Apple RGB"), 0x36}};
  for (const Profile& p : profiles) {
    // The braces matter: they make one byte holding the choice, while parentheses would make that
    // many zero bytes.
    Bytes seed{p.choice};
    seed.insert(seed.end(), p.bytes.begin(), p.bytes.end());
    corpus.Add("icc", p.name, seed);
  }
}

// Descriptors holding every kind of value, for JSON and action files.
std::vector<Descriptor> SampleDescriptors() {
  // The order counts: DescriptorSeeds picks each command's event and title by index, the blur
  // first and the full descriptor second.
  std::vector<Descriptor> all;
  Descriptor blur;
  blur.Put(C("Rds "), Value::UnitFloat(C("#Pxl"), 2.5));
  all.push_back(blur);

  Descriptor everything;
  everything.Put(C("Intg"), Value::Integer(-42));
  everything.Put(C("Flt "), Value::Float(0.125));
  // The quotes and the newline must be escaped in JSON, and the last letter is outside ASCII.
  everything.Put(C("Nm  "), Value::String("Layer \"one\"\n\u00e9"));
  everything.Put(C("Bool"), Value::Boolean(true));
  everything.Put(C("Md  "), Value::Enumerated(C("BlnM"), C("Mltp")));
  everything.Put(C("Clss"), Value::Class(C("Lyr ")));
  everything.Put(C("In  "), Value::Alias("/tmp/in.png"));
  // Holds a zero and two bytes that never occur in UTF-8, so the value can't pass as plain text.
  everything.Put(C("Data"), Value::Data({0, 1, 2, 0xFE, 0xFF}));
  everything.Put(StringIDToTypeID("linearBurn"), Value::Integer(1));
  Descriptor inner;
  inner.Put(C("Hrzn"), Value::UnitFloat(C("#Prc"), 50));
  everything.Put(C("Objc"), Value::Object(C("Pnt "), inner));
  List list;
  list.Append(Value::Integer(1));
  list.Append(Value::String("two"));
  list.Append(Value::Object(C("Pnt "), inner));
  everything.Put(C("List"), Value::ListOf(list));
  // Two elements of different forms, each filling its own fields: the layer is found by name, the
  // document by an enumerated value.
  Reference ref;
  RefElement layer;
  layer.form = formName;
  layer.desiredClass = C("Lyr ");
  layer.name = "Top";
  ref.Append(layer);
  RefElement document;
  document.form = formEnumerated;
  document.desiredClass = C("Dcmn");
  document.enumType = C("Ordn");
  document.enumValue = C("Trgt");
  ref.Append(document);
  everything.Put(C("null"), Value::Ref(ref));
  all.push_back(everything);
  return all;
}

// Writes each sample as JSON in the default layout and with indent 0, then puts all of them as
// commands into a single action file.
void DescriptorSeeds(Corpus& corpus) {
  const std::vector<Descriptor> descriptors = SampleDescriptors();
  for (size_t i = 0; i < descriptors.size(); ++i) {
    corpus.Add("descriptor_json", "written-" + std::to_string(i), DescriptorToJson(descriptors[i]));
    corpus.Add("descriptor_json", "line-" + std::to_string(i), DescriptorToJson(descriptors[i], 0));
  }

  cli::ActionFileContent content;
  content.setName = "Seeds";
  cli::ActionEffect effect;
  effect.name = "Everything";
  for (size_t i = 0; i < descriptors.size(); ++i) {
    cli::ActionCommand command;
    command.event = i == 0 ? C("GsnB") : StringIDToTypeID("TSSProcessor");
    command.title = i == 0 ? "Gaussian Blur" : "CV Processor";
    command.withDialog = i == 1;
    command.hasDescriptor = true;
    command.descriptor = descriptors[i];
    effect.commands.push_back(command);
  }
  // A disabled command that is given no descriptor, beside the ones that carry theirs.
  cli::ActionCommand bare;
  bare.event = C("FltI");
  bare.title = "Flatten Image";
  bare.enabled = false;
  effect.commands.push_back(bare);
  content.effects.push_back(effect);
  // An effect with no commands, so the reader also meets an empty list.
  content.effects.push_back(cli::ActionEffect{"Empty", {}});
  corpus.Add("action_file", "effects", cli::EncodeActionFile(content));
}

// The processor target has no mode byte: its whole input is a flattened descriptor. The calls vary
// the domain, the number of parameters, one or two points per curve, and values with units, plain
// integers and enumerations.
void ProcessorSeeds(Corpus& corpus) {
  auto pixels = [](double v) { return Value::UnitFloat(C("#Pxl"), v); };
  auto percent = [](double v) { return Value::UnitFloat(C("#Prc"), v); };
  const Descriptor calls[] = {
      ProcessorCallDescriptor("Width", "Gaussian Blur", {ParameterObject("Radius", {CurvePoint(100, pixels(1)), CurvePoint(300, pixels(2))})}),
      ProcessorCallDescriptor("Resolution", "High Pass", {ParameterObject("Radius", {CurvePoint(72, pixels(3))})}),
      ProcessorCallDescriptor("Edge Width", "Unsharp Mask",
           {ParameterObject("Amount", {CurvePoint(0, percent(50)), CurvePoint(255, percent(150))}),
            ParameterObject("Radius", {CurvePoint(10, pixels(1))}),
            ParameterObject("Threshold", {CurvePoint(0, Value::Integer(0)), CurvePoint(100, Value::Integer(8))})}),
      ProcessorCallDescriptor("Width", "Fade",
           {ParameterObject("Opacity", {CurvePoint(500, percent(40))}),
            ParameterObject("Mode", {CurvePoint(0, Value::Enumerated(C("BlnM"), C("Scrn"))),
                               CurvePoint(1000, Value::Enumerated(C("BlnM"), StringIDToTypeID("linearBurn")))})}),
  };
  int n = 0;
  for (const Descriptor& d : calls) corpus.Add("processor", "call-" + std::to_string(n++), FlattenDescriptor(d));
  // Built by hand with two keys alone, without the effect name and parameters that the calls above
  // have.
  Descriptor precompute;
  precompute.Put(C("Domn"), Value::String("Edge Width"));
  precompute.Put(C("PCmp"), Value::Boolean(true));
  corpus.Add("processor", "precompute", FlattenDescriptor(precompute));
}

// The condition lines of module descriptions ("condition TOKEN TOKEN ..."), one
// token per line as the condition target reads them.
void ConditionSeeds(Corpus& corpus, const std::vector<fs::path>& modules) {
  // Counts across all modules, so lists from different files don't overwrite each other.
  int n = 0;
  for (const fs::path& module : modules) {
    std::ifstream in(module);
    std::string line;
    while (std::getline(in, line)) {
      const size_t start = line.find_first_not_of(" \t");
      // The ten characters include the space after the word, so a line starting with "conditions"
      // is passed over, as are blank lines. Leading spaces and tabs are allowed.
      if (start == std::string::npos || line.compare(start, 10, "condition ") != 0) continue;
      std::string tokens;
      size_t i = start + 10;
      while (i < line.size()) {
        // Runs of spaces count as one separator and trailing ones end the loop. "condition a  b"
        // gives "a\nb\n", which SplitLines turns back into two tokens, with no empty one after the
        // last newline.
        const size_t begin = line.find_first_not_of(' ', i);
        if (begin == std::string::npos) break;
        // The last token has no space after it, so find returns npos. The min turns that into the
        // line's length, which then ends the loop.
        const size_t end = std::min(line.find(' ', begin), line.size());
        tokens += line.substr(begin, end - begin) + "\n";
        i = end;
      }
      corpus.Add("condition", "module-" + std::to_string(n++), tokens);
    }
  }
}

// The hand-written seeds, copied as they are.
void HandSeeds(Corpus& corpus, const fs::path& seeds) {
  // Each directory's name is taken as the target's name, and loose files at the top are skipped.
  // The "hand-" prefix keeps these seeds from replacing generated ones. A seed directory that
  // can't be opened throws, which ends the run.
  for (const auto& dir : fs::directory_iterator(seeds)) {
    if (!dir.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(dir.path()))
      corpus.Add(dir.path().filename().string(), "hand-" + file.path().filename().string(), ReadAll(file.path()));
  }
}

}  // namespace

// Exit code 2 means too few arguments and 1 a failed run. Seeds written before a failure stay in
// place.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seed_inputs OUTDIR SEEDDIR [MODULE.txt...]\n");
    return 2;
  }
  try {
    Corpus corpus{fs::path(argv[1])};
    ImageSeeds(corpus);
    ExifSeeds(corpus);
    IccSeeds(corpus);
    DescriptorSeeds(corpus);
    ProcessorSeeds(corpus);
    HandSeeds(corpus, argv[2]);
    // With no modules given the two pointers are equal, so the list is empty and no condition
    // seeds are written.
    ConditionSeeds(corpus, std::vector<fs::path>(argv + 3, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed_inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
