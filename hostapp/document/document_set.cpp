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
