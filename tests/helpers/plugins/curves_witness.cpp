// Stands in for the host's Curves command in one test: writes down the dialog
// option and the descriptor it was played with (registry entry
// "helpersCurvesWitness"), so the test can see what HistogramCurves asked for.
#include "tessela/frame.h"
#include "tessela/host_objects.h"

using namespace tessela::frame;

TS_EXPORT SPErr PluginMain(const char* caller, const char* selector, void* message) {
  auto* actions = static_cast<PSActionsPlugInMessage*>(message);
  if (actions == nullptr) return 0;
  EntryScope scope(actions->d.basic, actions->d.self);
  if (!IsEqual(caller, "PS Photoshop") || !IsEqual(selector, "Do It")) return 0;
  try {
    DescriptorOwner note = MakeDescriptor();
    PIActionParameters* parameters = actions->actionParameters;
    Descriptors().PutInteger(note.get(), TS_FOURCC('D', 'l', 'g', 'O'), parameters ? parameters->playInfo : -1);
    if (parameters != nullptr && parameters->descriptor != nullptr)
      Descriptors().PutObject(note.get(), TS_FOURCC('A', 'r', 'g', 's'), TS_FOURCC('C', 'r', 'v', 's'),
                              parameters->descriptor);
    Registry().Register("helpersCurvesWitness", note.get(), 0);
    return 0;
  } catch (const HostError& error) {
    return error.code();
  }
}
