// A host with generated documents, and short ways to build the references and
// descriptors the commands are played with.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"

namespace tessela::hostapp::testing {

// Gives a test a fresh Host with its own temporary directory, and short builders for the
// references, descriptors and pixels its commands need. A test adds a document built from a
// DocState, then plays events on it; the code comes back from Play, while the message and the
// result descriptor stay in the fixture until the next play replaces them. The pixel helpers fill
// rasters from plain formulas, so that expected samples can be worked out by hand.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

inline RefElement Elem(TypeID cls, TypeID form) {
  RefElement e;
  e.desiredClass = cls;
  e.form = form;
  return e;
}

// Reference builders, innermost element first.
struct Ref {
  Reference r;
  Ref& Class(TypeID cls) { return Add(Elem(cls, formClass)); }
  Ref& Index(TypeID cls, uint32_t i) {
    RefElement e = Elem(cls, formIndex);
    e.index = i;
    return Add(e);
  }
  Ref& Id(TypeID cls, uint32_t id) {
    RefElement e = Elem(cls, formIdentifier);
    e.identifier = id;
    return Add(e);
  }
  Ref& Name(TypeID cls, const std::string& n) {
    RefElement e = Elem(cls, formName);
    e.name = n;
    return Add(e);
  }
  Ref& Enum(TypeID cls, TypeID type, TypeID value) {
    RefElement e = Elem(cls, formEnumerated);
    e.enumType = type, e.enumValue = value;
    return Add(e);
  }
  Ref& Ordinal(TypeID cls, TypeID value) { return Enum(cls, C("Ordn"), value); }
  Ref& Property(TypeID cls, TypeID property) {
    RefElement e = Elem(cls, formProperty);
    e.property = property;
    return Add(e);
  }
  // Every builder ends here and returns the same object, so the order of the calls is the order in
  // the reference: a property comes first, then what owns it.
  Ref& Add(RefElement e) {
    r.Append(std::move(e));
    return *this;
  }
  // Implicit, so that a Ref can stand directly as the value in a list of descriptor entries.
  operator Value() const { return Value::Ref(r); }
};

inline Descriptor D() { return Descriptor(); }

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(settings_);
    host_->log = [](const std::string&) {};
    // mkdtemp writes the unique name over the six X's in place, which is why this string is not
    // const.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessela-cmd-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string File(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
  DocumentSet& docs() { return host_->documents(); }
  // Needs an open document, since the pointer is dereferenced unchecked; assert on docs().Active()
  // first where there may be none.
  Document& active() { return *docs().Active(); }

  // Plays and returns the code; the message lands in message_.
  SPErr Play(TypeID event, const Descriptor& args) {
    Descriptor result;
    SPErr code = host_->Play(event, &args, kDialogSilent, result);
    // Cleared first, so that a message left by an earlier play is not taken for this one's.
    message_.clear();
    result.GetString(C("Msge"), message_);
    result_ = std::move(result);
    return code;
  }
  SPErr Play(TypeID event) {
    Descriptor result;
    SPErr code = host_->Play(event, nullptr, kDialogSilent, result);
    message_.clear();
    result.GetString(C("Msge"), message_);
    result_ = std::move(result);
    return code;
  }
  // A failed ASSERT leaves only this helper: the test is marked failed but runs on with its next
  // statement.
  void MustPlay(TypeID event, const Descriptor& args) { ASSERT_EQ(Play(event, args), 0) << message_; }
  void MustPlay(TypeID event) { ASSERT_EQ(Play(event), 0) << message_; }

  Descriptor Get(const Reference& ref) {
    Descriptor result;
    lastGet_ = host_->Get(ref, result);
    return result;
  }

  // A document from a state, opened as a file would be.
  Document& AddDocument(DocState state, const std::string& title = "test.png") {
    auto doc = std::make_unique<Document>(docs().NewDocumentId(), std::move(state), "Open");
    doc->setTitle(title);
    // Starts clean, so that a test can tell whether a command made it dirty.
    doc->setDirty(false);
    return docs().Add(std::move(doc));
  }

  HostSettings settings_;
  std::unique_ptr<Host> host_;
  std::string dir_;
  std::string message_;
  Descriptor result_;
  SPErr lastGet_ = 0;
};

// A background of one colour, w x h, RGB or grey, 8 or 16 bits.
inline DocState SolidState(int w, int h, ColorMode mode, int depth, std::initializer_list<double> color01,
                           double resolution = 72) {
  DocState s;
  s.width = w, s.height = h, s.mode = mode, s.depth = depth, s.resolution = resolution;
  // Room for four samples, so color01 may list no more, and should list one for each colour
  // channel of the mode.
  uint32_t fill[4];
  int c = 0;
  // Rounds to the nearest sample: 0.5 at 8 bits is 127.5 + 0.5, stored as 128.
  for (double v : color01) fill[c++] = static_cast<uint32_t>(v * Raster::MaxValue(depth) + 0.5);
  s.layers.push_back(MakeLayer(s, 1, "Background", true, fill));
  return s;
}

// A horizontal ramp in every channel, so that resampling and cropping show.
inline Raster Ramp(int w, int h, int channels, int depth) {
  Raster r(w, h, channels, depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        r.set(x, y, c, static_cast<uint32_t>((x * 7 + y * 3 + c * 11) % (Raster::MaxValue(depth) + 1)));
  return r;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (!f) return bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Index of the first differing sample, -1 when equal, -2 when the shapes differ.
inline long FirstDifferenceForTest(const Raster& a, const Raster& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels() || a.depth() != b.depth())
    return -2;
  // Samples count as interleaved, row by row: in a raster 4 wide with 3 channels, x 1, y 2,
  // channel 0 is (2 * 4 + 1) * 3 = 27.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int c = 0; c < a.channels(); ++c)
        if (a.at(x, y, c) != b.at(x, y, c)) return (long(y) * a.width() + x) * a.channels() + c;
  return -1;
}

}  // namespace tessela::hostapp::testing
