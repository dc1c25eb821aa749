// The message window of a preview or a run: collects errors, warnings and messages
// and shows them together when flushed. Verbose lines belong to the run log only
// and never reach this window.
#pragma once

#include <wx/log.h>

namespace varnex {

class cvLogGui : public wxLogGui {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

}  // namespace varnex
