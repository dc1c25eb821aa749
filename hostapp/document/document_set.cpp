#include "tessela/hostapp/document_set.h"

namespace tessela::hostapp {

class Document {};

DocumentSet::DocumentSet() = default;
DocumentSet::~DocumentSet() = default;

Document* DocumentSet::Active() {
  if (active_ < 0 || active_ >= static_cast<int>(docs_.size())) return nullptr;
  return docs_[active_].get();
}

}  // namespace tessela::hostapp

#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

// Placeholder until the document model brings history: runs the step without
// grouping. (Owned by the document model; replaced there.)
SPErr Host::SuspendHistory(const Reference&, const std::function<SPErr()>& fn, const std::string&) {
  return fn();
}

}  // namespace tessela::hostapp
