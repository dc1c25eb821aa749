// The hidden plug-ins as the host sees them before running any of their code.
#include "host_fixture.h"

namespace tessela::hostapp::testing {
namespace {

using LoadingTest = HelperHostTest;

// Looks up each plug-in by the events that should reach it, then compares name, kind and hidden
// state. Histogram and HistogramCurves each answer to two events, so their names appear twice in
// the table.
TEST_F(LoadingTest, EveryHiddenPluginLoadsAndIsReachedByItsEvent) {
  EXPECT_TRUE(host_.plugins().failures().empty()) << log_;
  struct Case {
    TypeID event;
    const char* name;
    TypeID kind;
  };
  const Case cases[] = {
      {StringIDToTypeID("788F5A74-B008-4992-839A-4818417D2B2D"), "Tessela Preview Helper", kFilterKind},
      {StringIDToTypeID("TSSProcessor"), "CV-Processor...", kAutomationKind},
      {C("hstg"), "Histogram", kFilterKind},
      {StringIDToTypeID("2DF165DA-1A66-45f7-A582-4F6AC3F364B8"), "Histogram", kFilterKind},
      {C("HstC"), "HistogramCurves...", kAutomationKind},
      {StringIDToTypeID("TSColorCurves"), "HistogramCurves...", kAutomationKind},
  };
  for (const Case& c : cases) {
    const LoadedPlugin* plugin = host_.plugins().FindByEvent(c.event);
    // Must stop the test here, since the next checks go through the pointer.
    ASSERT_NE(plugin, nullptr) << c.name;
    EXPECT_EQ(plugin->info.name, c.name);
    EXPECT_EQ(plugin->info.kind, c.kind) << c.name;
    EXPECT_TRUE(plugin->hidden()) << c.name;
  }
  // Hidden plug-ins are reachable by event only; none of their names may turn up among the menu
  // commands.
  for (const MenuCommand& command : host_.plugins().Menu()) {
    for (const Case& c : cases) EXPECT_NE(command.name, c.name);
  }
}

}  // namespace
}  // namespace tessela::hostapp::testing
