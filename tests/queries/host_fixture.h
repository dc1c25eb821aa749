// A real host with the test standing in for a plug-in inside an entry call.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"

namespace queries_test {

using tessela::vocabulary::FourCC;

class HostTest : public ::testing::Test {
 protected:
  explicit HostTest(tessela::hostapp::HostSettings settings = {}) : host_(std::move(settings)) {}
  void SetUp() override { tessela::frame::BeginEntry(host_.basicSuite(), nullptr); }
  void TearDown() override { tessela::frame::ReleaseAll(); }

  // Opens a flat document in front: an RGB background of the given size.
  tessela::hostapp::Document& OpenDocument(int width, int height, double resolution, int depth = 8) {
    using namespace tessela::hostapp;
    DocState state;
    state.depth = depth;
    state.resolution = resolution;
    state.width = width;
    state.height = height;
    state.layers.push_back(MakeLayer(state, 1, "Background", true));
    auto document = std::make_unique<Document>(host_.documents().NewDocumentId(), std::move(state), "Open");
    return host_.documents().Add(std::move(document));
  }

  tessela::hostapp::Host host_;
};

}  // namespace queries_test
