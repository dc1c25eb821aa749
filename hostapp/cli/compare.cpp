// tessela compare BEFORE AFTER -o PICTURE: the two images side by side under their
// names, split in the middle, or their difference with its largest and mean value,
// so that what an effect did can be seen and measured.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli.h"
#include "common.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/hostapp/raster.h"

namespace tessela::cli {
namespace {

using hostapp::HostFailure;
using hostapp::Raster;

struct CompareOptions {
  std::string before, after, output;
  bool split = false, diff = false, overwrite = false;
};

// An image as the eye sees it: its composite as 8-bit RGB.
struct Picture {
  std::string name;
  Raster rgb;
};

Picture Load(const std::string& path) {
  const hostapp::ImageContent content = hostapp::ReadImageFile(path);
  const Raster composite = hostapp::CompositeImage(content.state, false);
  const int colour = content.state.colorChannels();
  if (colour != 1 && colour != 3)
    throw HostFailure(kParamErr, "\"" + path + "\" is neither RGB nor greyscale; compare takes those");
  Picture p{std::filesystem::path(path).filename().string(), Raster(composite.width(), composite.height(), 3, 8)};
  Raster eight;
  const bool wide = composite.depth() == 16 && !composite.empty();
  if (wide) hostapp::ConvertDepth(composite, eight, 8);
  const Raster& from = wide ? eight : composite;
  for (int c = 0; c < 3 && !from.empty(); ++c) hostapp::CopyChannels(from, colour == 1 ? 0 : c, p.rgb, c);
  return p;
}

cv::Mat View(Raster& r) { return cv::Mat(r.height(), r.width(), CV_8UC3, r.row(0), r.rowBytes()); }

void Paste(const Raster& from, Raster& to, int left, int top) {
  for (int y = 0; y < from.height(); ++y) std::memcpy(to.row(top + y) + left * 3, from.row(y), from.rowBytes());
}

void Fill(Raster& r, uint32_t value) {
  for (int y = 0; y < r.height(); ++y) std::fill(r.row(y), r.row(y) + r.width() * 3, static_cast<uint8_t>(value));
}

void RequireSameSize(const Picture& a, const Picture& b, const char* what) {
  if (a.rgb.width() != b.rgb.width() || a.rgb.height() != b.rgb.height())
    throw HostFailure(kParamErr, std::string(what) + " needs images of one size: \"" + a.name + "\" is " +
                                     std::to_string(a.rgb.width()) + " x " + std::to_string(a.rgb.height()) +
                                     ", \"" + b.name + "\" " + std::to_string(b.rgb.width()) + " x " +
                                     std::to_string(b.rgb.height()));
}

constexpr int kBand = 22;  // the strip under the images that holds their names

Raster SideBySide(const Picture& a, const Picture& b) {
  const int gap = 8;
  Raster out(a.rgb.width() + gap + b.rgb.width(), std::max(a.rgb.height(), b.rgb.height()) + kBand, 3, 8);
  Fill(out, 255);
  Paste(a.rgb, out, 0, 0);
  Paste(b.rgb, out, a.rgb.width() + gap, 0);
  cv::Mat view = View(out);
  const auto label = [&](const std::string& name, int left, int width) {
    cv::putText(view, name, cv::Point(left + 2, out.height() - 7), cv::FONT_HERSHEY_SIMPLEX,
                std::min(0.5, std::max(0.25, width / 300.0)), cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
  };
  label(a.name, 0, a.rgb.width());
  label(b.name, a.rgb.width() + gap, b.rgb.width());
  return out;
}

// The left half of the one, the right half of the other, a line between.
Raster Split(const Picture& a, const Picture& b) {
  RequireSameSize(a, b, "--split");
  Raster out(a.rgb.width(), a.rgb.height(), 3, 8);
  const int middle = a.rgb.width() / 2;
  for (int y = 0; y < out.height(); ++y) {
    uint8_t* row = out.row(y);
    std::memcpy(row, a.rgb.row(y), size_t(middle) * 3);
    std::memcpy(row + middle * 3, b.rgb.row(y) + middle * 3, size_t(out.width() - middle) * 3);
    if (middle < out.width()) row[middle * 3] = 255, row[middle * 3 + 1] = 0, row[middle * 3 + 2] = 0;
  }
  return out;
}

// The absolute difference of every sample, scaled so that the largest is white; the
// largest and the mean difference (of 255) are printed.
Raster Difference(const Picture& a, const Picture& b) {
  RequireSameSize(a, b, "--diff");
  Raster out(a.rgb.width(), a.rgb.height(), 3, 8);
  uint32_t largest = 0;
  double sum = 0;
  const size_t n = static_cast<size_t>(out.width()) * 3;
  for (int y = 0; y < out.height(); ++y) {
    const uint8_t *p = a.rgb.row(y), *q = b.rgb.row(y);
    uint8_t* d = out.row(y);
    for (size_t i = 0; i < n; ++i) {
      d[i] = static_cast<uint8_t>(p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]);
      largest = std::max<uint32_t>(largest, d[i]);
      sum += d[i];
    }
  }
  const double samples = static_cast<double>(out.width()) * out.height() * 3;
  std::printf("max difference: %u of 255\nmean difference: %.3f of 255\n", largest, samples > 0 ? sum / samples : 0);
  if (largest > 0)
    for (int y = 0; y < out.height(); ++y) {
      uint8_t* d = out.row(y);
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(d[i] * 255u / largest);
    }
  return out;
}

void Save(Raster picture, const std::string& path) {
  hostapp::DocState state;
  state.width = picture.width();
  state.height = picture.height();
  hostapp::Layer layer = hostapp::MakeLayer(state, 1, "Background", true);
  hostapp::Unshare(layer.pixels) = std::move(picture);
  state.layers.push_back(std::move(layer));
  hostapp::WriteImageFile(path, state, nullptr, {});
}

int Compare(const CompareOptions& o, const CLI::App& command) {
  if (o.split && o.diff) return UsageError(command, "--split and --diff exclude each other");
  if (o.output.empty() && !o.diff) return UsageError(command, "no output picture (-o PICTURE)");
  if (!o.output.empty() && hostapp::FormatFromExtension(o.output) == hostapp::FileFormat::None)
    return UsageError(command, "cannot tell the format of \"" + o.output + "\"; name it .png, .tif, .jpg or .psd");
  try {
    for (const std::string& input : {o.before, o.after}) RefuseReplacingInput(input, o.output, o.overwrite, "picture");
    const Picture before = Load(o.before), after = Load(o.after);
    Raster picture = o.diff ? Difference(before, after) : o.split ? Split(before, after) : SideBySide(before, after);
    if (!o.output.empty()) Save(std::move(picture), o.output);
    return 0;
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela compare: %s\n", e.what());
    return 1;
  }
}

CommandRunner DeclareCompare(CLI::App& command) {
  auto o = std::make_shared<CompareOptions>();
  command.add_option("BEFORE", o->before, "the first image")->required();
  command.add_option("AFTER", o->after, "the second image")->required();
  command.add_option("-o,--output", o->output, "the picture to write (the format follows the extension)")
      ->type_name("PICTURE");
  command.add_flag("--split", o->split, "the left half of BEFORE beside the right half of AFTER, one picture");
  command.add_flag("--diff", o->diff,
                   "the difference, scaled so that the largest is white, and its largest and mean value printed "
                   "(-o is then optional)");
  command.add_flag("--overwrite", o->overwrite, "the picture may replace one of the images");
  return [o, &command] { return Compare(*o, command); };
}

const bool registered = RegisterCliCommand(
    {"compare", "show two images side by side, split, or as their difference",
     "Shows what an effect did: BEFORE and AFTER side by side with their names under them, or split in the "
     "middle (--split), or their difference (--diff) with the largest and mean difference printed in steps of "
     "255. Images are compared as they look: their composite in 8-bit RGB.",
     "  tessela compare photo.png soft.png -o side-by-side.png\n"
     "      the two next to each other, named\n"
     "  tessela compare photo.png soft.png --split -o split.png\n"
     "      half of each in one picture\n"
     "  tessela compare photo.png soft.png --diff -o diff.png\n"
     "      where they differ, and by how much\n"
     "\n"
     "exit status: 0 when the picture was made, 1 when an image could not be read,\n"
     "2 for a usage error",
     &DeclareCompare});

}  // namespace
}  // namespace tessela::cli
