#include "tessela/hostapp/document_set.h"

#include <algorithm>

#include "refs.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

DocumentSet::DocumentSet() = default;
DocumentSet::~DocumentSet() = default;

Document* DocumentSet::Active() { return docs_.empty() ? nullptr : docs_.front().get(); }

Document& DocumentSet::Add(std::unique_ptr<Document> document) {
  docs_.insert(docs_.begin(), std::move(document));
  return *docs_.front();
}

void DocumentSet::Close(uint32_t id) {
  docs_.erase(std::remove_if(docs_.begin(), docs_.end(),
                             [id](const std::unique_ptr<Document>& d) { return d->id() == id; }),
              docs_.end());
}

void DocumentSet::Activate(uint32_t id) {
  auto it = std::find_if(docs_.begin(), docs_.end(),
                         [id](const std::unique_ptr<Document>& d) { return d->id() == id; });
  if (it != docs_.end()) std::rotate(docs_.begin(), it, it + 1);
}

Document* DocumentSet::FindById(uint32_t id) {
  for (auto& d : docs_)
    if (d->id() == id) return d.get();
  return nullptr;
}

Document* DocumentSet::FindByIndex(int index) {
  if (index < 1 || index > static_cast<int>(docs_.size())) return nullptr;
  return docs_[index - 1].get();
}

Document* DocumentSet::FindByTitle(const std::string& title) {
  for (auto& d : docs_)
    if (d->title() == title) return d.get();
  return nullptr;
}

int DocumentSet::IndexOf(const Document& document) const {
  for (size_t i = 0; i < docs_.size(); ++i)
    if (docs_[i].get() == &document) return static_cast<int>(i) + 1;
  return 0;
}

// Everything the procedure changes in the document becomes one history state. The
// procedure may close the document; then there is nothing left to name.
SPErr Host::SuspendHistory(const Reference& document, const std::function<SPErr()>& fn,
                           const std::string& name) {
  Document* doc = nullptr;
  try {
    doc = &ResolveDocument(*this, document, "Suspend History");
  } catch (const HostFailure& failure) {
    if (log) log(failure.what());
    return failure.code();
  }
  const uint32_t id = doc->id();
  doc->BeginSuspend(name);
  struct End {
    DocumentSet& set;
    uint32_t id;
    ~End() {
      if (Document* d = set.FindById(id)) d->EndSuspend();
    }
  } end{documents(), id};
  return fn();
}

}  // namespace tessela::hostapp
