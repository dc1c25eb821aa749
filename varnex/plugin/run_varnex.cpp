#include "plugin/run_varnex.h"

#include <wx/msgdlg.h>

#include "engine/run_context.h"
#include "engine/run_log.h"
#include "engine/run_parameters.h"
#include "modules/catalogue_answer.h"
#include "modules/module_data.h"
#include "engine/shared_names.h"
#include "plugin/run_steps.h"
#include "plugin/wx_session.h"
#include "tessela/frame.h"
#include "ui/log_gui.h"
#include "ui/settings.h"

namespace varnex {

namespace {

// A step that needs a window in a session without one (no display) fails with the
// host's parameter error and says why.
SPErr NoDisplay() {
  LogError("Corvane Varnex cannot open its dialog: no display is available.");
  return kErrParm;
}

// Whether the parameters carry a caller record at all, taken or not.
bool NamesCallerRecord(PIActionDescriptor parameters) {
  int32_t has = 0;
  return parameters != nullptr &&
         tessela::frame::Descriptors().HasKey(parameters, kKeyModuleData, &has) == 0 && has != 0;
}

// A caller that only asks what is offered gets the catalogue, empty or not; nothing
// is applied or stored. Started by a module, the catalogue starts with that module's
// record as a run's would; started without one, every installed module is asked.
SPErr AnswerCatalogue(PIActionParameters& parameters) {
  RunContext context;
  context.callerRecord = AcceptCallerRecord(parameters.descriptor, &context);
  if (context.callerRecord == nullptr && NamesCallerRecord(parameters.descriptor)) {
    LogError("Corvane Varnex was asked for its catalogue with a module record that no module handed out.");
    return kErrParm;
  }
  LoadCatalogue(context);
  parameters.descriptor = CatalogueDescriptor(*context.catalogue);
  parameters.recordInfo = 0;
  return 0;
}

// After a dialog run, the batch's errors are shown together in one window at its
// end; they still reach the targets below (the run log, the host's log).
SPErr ApplyBatchShowingErrors(RunContext& context, int32_t documentID) {
  cvLogChain chain(new cvLogGui);
  chain.PassMessages(true);
  const SPErr err = ApplyBatch(context, documentID);
  wxLog::FlushActive();
  return err;
}

}  // namespace

SPErr RunVarnex(PIActionParameters& parameters, const WxSession& session) {
  if (AsksForCatalogue(parameters.descriptor)) return AnswerCatalogue(parameters);
  const bool display = parameters.playInfo == kDialogDisplay;
  RunContext context;
  LoadSettings(context);

  if (SPErr err = ReadRunParameters(parameters.descriptor, context); err != 0) return err;

  if (context.HasIdentity()) {
    const SPErr shown = session.windows() ? ShowAbout(context, nullptr) : NoDisplay();
    context.identity.clear();
    context.aboutImage.clear();
    context.aboutAltImage.clear();
    return shown;
  }

  context.callerRecord = AcceptCallerRecord(parameters.descriptor, &context);
  if (context.callerRecord == nullptr && NamesCallerRecord(parameters.descriptor)) {
    LogError("Corvane Varnex was started with a module record that no module handed out; the run is refused.");
    return kErrParm;
  }

  LoadCatalogue(context);
  if (CatalogueIsEmpty(context)) {
    // Without dialogs (silent or hidden play) the message goes to the log targets.
    if (display && session.windows())
      wxMessageBox(kNoModulesText, kVarnexCaption, wxOK | wxICON_ERROR, session.parent());
    else
      LogError("%s", kNoModulesText);
    return 1;
  }

  const int32_t documentID = DocumentID();

  if (display) {
    if (!session.windows()) return NoDisplay();
    if (!ShowMainDialog(context, session.parent())) return kUserCanceled;
  }

  for (TesselaAction& item : context.batch) {
    if (item.resolved != nullptr) continue;
    item.resolved = ResolveEffect(context, item.module, item.set, item.effect);
    if (item.resolved == nullptr) {
      LogError("The effect \"%s\" of set \"%s\" in module \"%s\" is not available.", item.effect.c_str(),
               item.set.c_str(), item.module.c_str());
      return kErrParm;
    }
  }

  const SPErr applied =
      display ? ApplyBatchShowingErrors(context, documentID) : ApplyBatch(context, documentID);
  if (applied != 0) return applied;

  SaveSettings(context);

  PIActionDescriptor written = nullptr;
  const SPErr err = WriteRunParameters(context, &written);
  parameters.descriptor = written;
  parameters.recordInfo = 0;
  return err;
}

}  // namespace varnex
