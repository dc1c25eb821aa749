#include "ui/log_gui.h"

namespace varnex {

void cvLogGui::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) {
  if (level == wxLOG_Info) return;
  wxLogGui::DoLogRecord(level, msg, info);
}

}  // namespace varnex
