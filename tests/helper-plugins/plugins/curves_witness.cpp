// Stands in for the host's Curves command in one test: writes down the dialog
// option and the descriptor it was played with (registry entry
// "helpersCurvesWitness"), so the test can see what HistogramCurves asked for.
#include "tessela/frame.h"
#include "tessela/host_objects.h"

using namespace tessela::frame;

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  return AutomationEntry(message, [&]() -> SPErr {
    if (!IsEqual(caller, "PS Photoshop") || !IsEqual(selector, "Do It")) return 0;
    DescriptorOwner note = MakeDescriptor();
    PIActionParameters* parameters = static_cast<PSActionsPlugInMessage*>(message)->actionParameters;
    Descriptors().PutInteger(note.get(), TS_FOURCC('D', 'l', 'g', 'O'), parameters ? parameters->playInfo : -1);
    if (parameters != nullptr && parameters->descriptor != nullptr)
      Descriptors().PutObject(note.get(), TS_FOURCC('A', 'r', 'g', 's'), TS_FOURCC('C', 'r', 'v', 's'),
                              parameters->descriptor);
    Registry().Register("helpersCurvesWitness", note.get(), 0);
    return 0;
  });
}
