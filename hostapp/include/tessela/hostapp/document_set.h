// The open documents of the host, one of them active. (Filled in by the document
// model; the host only needs to own one.)
#pragma once

#include <memory>
#include <vector>

namespace tessela::hostapp {

class Document;

class DocumentSet {
 public:
  DocumentSet();
  ~DocumentSet();
  Document* Active();
  const std::vector<std::unique_ptr<Document>>& All() const { return docs_; }

 private:
  std::vector<std::unique_ptr<Document>> docs_;
  int active_ = -1;
};

}  // namespace tessela::hostapp
