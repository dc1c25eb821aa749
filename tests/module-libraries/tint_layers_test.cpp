// Tint's adjustments as a user finds them after a run that does not merge: the
// effect leaves adjustment layers of the kinds it recorded above the untouched
// photograph, which the user can still switch off or change, and the merged run
// looks exactly the same. Runs Varnex and the shipped modules inside a real host,
// so the layers themselves can be inspected (every saved file keeps only the look).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "tessela/codes.h"
#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"
#include "tessela/protocol/keys.h"

namespace {

namespace fs = std::filesystem;
namespace hostapp = tessela::hostapp;
namespace code = tessela::code;
namespace protocol = tessela::protocol;
using hostapp::Descriptor;
using hostapp::Value;
using hostapp::testing::SamePixels;

const char* kPhoto = "/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png";

// Varnex keeps its settings and run log under HOME: a fresh folder per program.
const fs::path& Home() {
  static const fs::path home = [] {
    std::string pattern = (fs::temp_directory_path() / "tessela-tint-home-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    const fs::path dir = made != nullptr ? fs::path(made) : fs::temp_directory_path();
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
    return dir;
  }();
  return home;
}

class TintLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    // Results are compared sample by sample between two runs, so both use the same kernels.
    ::setenv("TESSELA_INSTRUCTION_SET", "baseline", 1);
    host_ = std::make_unique<hostapp::Host>(hostapp::HostSettings{});
    host_->log = [](const std::string&) {};
    host_->plugins().LoadFolder(TESSELA_SHIPPED_DIR);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(Home(), ignored);
  }

  hostapp::Document& OpenPhoto() {
    hostapp::ImageContent content = hostapp::ReadImageFile(kPhoto);
    auto document = std::make_unique<hostapp::Document>(host_->documents().NewDocumentId(),
                                                        std::move(content.state), "Open");
    return host_->documents().Add(std::move(document));
  }

  SPErr Run(const std::string& set, const std::string& effect, bool merge) {
    Descriptor item;
    item.Put(protocol::kParamModule, Value::String("Tessela Tint 2"));
    item.Put(protocol::kParamSet, Value::String(set));
    item.Put(protocol::kParamEffect, Value::String(effect));
    hostapp::List items;
    items.Append(Value::Object(protocol::kParamItemClass, std::move(item)));
    Descriptor parameters, result;
    parameters.Put(protocol::kParamItems, Value::ListOf(std::move(items)));
    parameters.Put(protocol::kParamMergeResults, Value::Boolean(merge));
    return host_->Play(hostapp::StringIDToTypeID(protocol::kVarnexEventID), &parameters, kDialogSilent, result);
  }

  // Hides a layer by its name, as a recorded "hide" step does.
  SPErr Hide(const std::string& layer) {
    hostapp::RefElement element;
    element.desiredClass = code::classLayer;
    element.form = code::formName;
    element.name = layer;
    hostapp::Reference reference;
    reference.Append(std::move(element));
    hostapp::List targets;
    targets.Append(Value::Ref(reference));
    Descriptor args, result;
    args.Put(code::keyNull, Value::ListOf(std::move(targets)));
    return host_->Play(code::eventHide, &args, kDialogSilent, result);
  }

  std::unique_ptr<hostapp::Host> host_;
};

const hostapp::Layer* Named(const hostapp::DocState& state, const std::string& name) {
  for (const hostapp::Layer& layer : state.layers)
    if (layer.name == name) return &layer;
  return nullptr;
}

struct AdjustmentLayer {
  const char* name;
  const char* kind;
};

struct TintCase {
  const char* set;
  const char* effect;
  std::vector<AdjustmentLayer> layers;
};

const TintCase kCases[] = {
    {"Tone", "Open Shadows", {{"Open Shadows", "Curves"}}},
    {"Tone", "Contrast Boost", {{"Contrast Boost", "Curves"}}},
    {"Colour", "Warm Up", {{"Warm Up", "Photo Filter"}}},
    {"Colour", "Cool Down", {{"Cool Down", "Photo Filter"}}},
    {"Colour", "Saturation", {{"Saturation", "Vibrance"}}},
    {"Colour", "Photo Filter, Golden Hour", {{"Photo Filter, Golden Hour", "Photo Filter"}}},
    {"Black and White", "Neutral", {{"Neutral", "Black & White"}}},
    {"Black and White", "Sepia", {{"Sepia", "Black & White"}}},
    {"Black and White", "High Contrast", {{"High Contrast", "Channel Mixer"}, {"High Contrast Curve", "Curves"}}},
};

// Without merging, each adjustment is a layer of its own kind above a background
// that is still the photograph; switching the layers off gives the photograph back;
// and a merged run of the same effect looks the same with no adjustment layer left.
TEST_F(TintLayers, UnmergedRunsLeaveEditableAdjustmentLayersThatMergedRunsFlatten) {
  ASSERT_TRUE(fs::exists(kPhoto)) << kPhoto;
  for (const TintCase& c : kCases) {
    SCOPED_TRACE(std::string(c.set) + " / " + c.effect);
    SetUp();
    hostapp::Document& unmerged = OpenPhoto();
    const hostapp::Raster photo = hostapp::CompositeImage(unmerged.state(), true);
    ASSERT_EQ(Run(c.set, c.effect, false), 0);
    const hostapp::DocState& state = unmerged.state();
    for (const AdjustmentLayer& expected : c.layers) {
      const hostapp::Layer* layer = Named(state, expected.name);
      ASSERT_NE(layer, nullptr) << "no layer " << expected.name;
      ASSERT_TRUE(layer->isAdjustment()) << expected.name << " was rasterised";
      EXPECT_EQ(layer->adjustment->kindName(), expected.kind);
      EXPECT_TRUE(layer->visible);
    }
    const hostapp::Raster adjusted = hostapp::CompositeImage(state, true);
    EXPECT_FALSE(SamePixels(adjusted, photo)) << "the adjustment layers change nothing";
    for (const hostapp::Layer& layer : state.layers) {
      if (!layer.hasPixels()) continue;
      EXPECT_TRUE(SamePixels(*layer.pixels, photo)) << layer.name << " was painted on";
    }

    for (const AdjustmentLayer& expected : c.layers) ASSERT_EQ(Hide(expected.name), 0) << expected.name;
    EXPECT_TRUE(SamePixels(hostapp::CompositeImage(unmerged.state(), true), photo));

    SetUp();
    hostapp::Document& merged = OpenPhoto();
    ASSERT_EQ(Run(c.set, c.effect, true), 0);
    for (const hostapp::Layer& layer : merged.state().layers)
      EXPECT_FALSE(layer.isAdjustment()) << layer.name << " survived the merge";
    EXPECT_TRUE(SamePixels(hostapp::CompositeImage(merged.state(), true), adjusted));
  }
}

}  // namespace
