// The document queries and the preference switches against the real host.
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/queries/host_queries.h"

namespace tessela::queries {
namespace {

using tessela::hostapp::testing::FourCC;
using tessela::hostapp::testing::PluginEntryTest;
using tessela::hostapp::HostSettings;

HostSettings Version(int major, bool tabs = true) {
  HostSettings s;
  s.versionMajor = major;
  s.openNewDocsAsTabs = tabs;
  return s;
}

class NamedQueryTest : public PluginEntryTest {
 protected:
  void TearDown() override {
    SetSizeOverride(0, 0, 0);
    PluginEntryTest::TearDown();
  }
};

TEST_F(NamedQueryTest, DocumentSizeFollowsTheOverrideTripleWhileItIsSet) {
  OpenDocument(300, 200, 150);  // 144 x 96 points
  EXPECT_DOUBLE_EQ(DocumentWidth(), 144);
  EXPECT_DOUBLE_EQ(DocumentHeight(), 96);
  EXPECT_DOUBLE_EQ(DocumentResolution(), 150);

  SetSizeOverride(720, 0, 300);  // a larger target; the height stays the document's
  EXPECT_DOUBLE_EQ(DocumentWidth(), 720);
  EXPECT_DOUBLE_EQ(DocumentHeight(), 96);
  EXPECT_DOUBLE_EQ(DocumentResolution(), 300);

  SetSizeOverride(0, 0, 0);
  EXPECT_DOUBLE_EQ(DocumentWidth(), 144);
  EXPECT_DOUBLE_EQ(DocumentResolution(), 150);
}

TEST_F(NamedQueryTest, DocumentFactsAndTheirDefaultsWithoutADocument) {
  EXPECT_EQ(DocumentID(), 0);
  EXPECT_EQ(DocumentDepth(), 0);
  EXPECT_EQ(DocumentWidth(), 0);
  char mode[16];
  DocumentModeName(mode, sizeof mode);
  EXPECT_STREQ(mode, "Unknown");
  char profile[16] = "preset";
  DocumentProfile(profile, sizeof profile);
  EXPECT_STREQ(profile, "None");
  EXPECT_FALSE(HasBackground());

  tessela::hostapp::Document& document = OpenDocument(40, 30, 72, 16);
  EXPECT_EQ(DocumentID(), static_cast<int32_t>(document.id()));
  EXPECT_EQ(DocumentDepth(), 16);
  DocumentModeName(mode, sizeof mode);
  EXPECT_STREQ(mode, "RGB");
  DocumentModeName(mode, 3);  // cut to the capacity, terminated
  EXPECT_STREQ(mode, "RG");
  EXPECT_TRUE(HasBackground());
}

TEST_F(NamedQueryTest, CameraDataOfRealPhotographs) {
  // A phone photograph with its exposure time in the EXIF data; a scanned-looking
  // wallpaper without any.
  const struct {
    const char* path;
    bool camera;
  } cases[] = {
      {"/usr/share/libjxl-testdata/jxl/flower/flower.png", true},
      {"/usr/share/backgrounds/friends_by_Aitzol_Berasategi.jpg", false},
  };
  for (const auto& c : cases) {
    tessela::hostapp::OpenDocumentFile(host_.documents(), c.path);
    EXPECT_EQ(HasCameraData(), c.camera) << c.path;
  }
}

class SwitchTest : public PluginEntryTest {};

TEST_F(SwitchTest, ColourSettingsReadAndSwitched) {
  char name[128] = {};
  EXPECT_EQ(ColourSettingsName(name, sizeof name), 0);
  EXPECT_STREQ(name, "North America General Purpose 2");

  EXPECT_EQ(SetColourSettingsPrompts(false, true, false), 0);
  bool opening = true, pasting = false, missing = true;
  EXPECT_EQ(ColourSettingsPrompts(&opening, &pasting, &missing), 0);
  EXPECT_FALSE(opening);
  EXPECT_TRUE(pasting);
  EXPECT_FALSE(missing);

  EXPECT_EQ(ApplyColourSettings("Monitor Color"), 0);
  EXPECT_EQ(ColourSettingsName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Monitor Color");
}

class TabsOnVersion : public PluginEntryTest, public ::testing::WithParamInterface<int> {
 protected:
  TabsOnVersion() : PluginEntryTest(Version(GetParam())) {}
};

TEST_P(TabsOnVersion, PreferenceExistsFromVersion11) {
  const bool hasTabs = GetParam() >= 11;
  EXPECT_EQ(NewDocsAsTabs(), hasTabs);
  // Switching never plays anything on older hosts: a failing 'setd' would show.
  host_.FailEvent(FourCC("setd"), kParamErr);
  EXPECT_EQ(SetNewDocsAsTabs(false), hasTabs ? kParamErr : 0);
  host_.ClearFaults();
  EXPECT_EQ(SetNewDocsAsTabs(false), 0);
  EXPECT_EQ(host_.settings().openNewDocsAsTabs, !hasTabs);
  EXPECT_FALSE(NewDocsAsTabs());
  EXPECT_EQ(SetNewDocsAsTabs(true), 0);
  EXPECT_EQ(NewDocsAsTabs(), hasTabs);
}

INSTANTIATE_TEST_SUITE_P(Versions, TabsOnVersion, ::testing::Values(7, 10, 11, 13));

}  // namespace
}  // namespace tessela::queries
