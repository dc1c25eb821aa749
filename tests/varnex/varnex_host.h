// A real host with the built Varnex plug-in loaded, and a document to run it on.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"
#include "tessela/protocol/keys.h"
#include "tessela/vocabulary.h"
#include "user_folders.h"

namespace varnex_test {

inline constexpr const char* kVarnexEvent = tessela::protocol::kVarnexEventID;

class VarnexHost {
 public:
  explicit VarnexHost(int versionMajor = 13, bool tabs = true) : host_(Settings(versionMajor, tabs)) {
    UserHome();
    host_.log = [](const std::string&) {};
    loaded_ = host_.plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/Corvane Varnex.tsp");
  }

  tessela::hostapp::Host& host() { return host_; }
  bool loaded() const { return loaded_ > 0; }

  // Opens a flat RGB document in front.
  tessela::hostapp::Document& OpenDocument(int depth, int width = 64, int height = 48) {
    using namespace tessela::hostapp;
    DocState state;
    state.depth = depth;
    state.width = width;
    state.height = height;
    state.resolution = 300;
    state.layers.push_back(MakeLayer(state, 1, "Background", true));
    auto document = std::make_unique<Document>(host_.documents().NewDocumentId(), std::move(state), "Open");
    return host_.documents().Add(std::move(document));
  }

  SPErr Play(int32_t dialogOption, const tessela::hostapp::Descriptor* args = nullptr) {
    tessela::hostapp::Descriptor result;
    return Play(dialogOption, args, result);
  }
  SPErr Play(int32_t dialogOption, const tessela::hostapp::Descriptor* args, tessela::hostapp::Descriptor& result) {
    return host_.Play(tessela::hostapp::StringIDToTypeID(kVarnexEvent), args, dialogOption, result);
  }

 private:
  static tessela::hostapp::HostSettings Settings(int versionMajor, bool tabs) {
    tessela::hostapp::HostSettings s;
    s.versionMajor = versionMajor;
    s.openNewDocsAsTabs = tabs;
    return s;
  }

  tessela::hostapp::Host host_;
  int loaded_ = 0;
};

}  // namespace varnex_test
