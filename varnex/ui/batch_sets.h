// Batch sets: named, ordered lists of effects kept as small text files in a per-user
// folder (the text itself: tessela/protocol/batch_set_format.h).
//
// A set's name is typed by the user and becomes part of a path, so every operation
// that takes a name refuses one that could leave the folder or hide the file (see
// BatchSetNameProblem) and says why in an error message.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/shared_names.h"

namespace varnex {

// The folder of the batch-set files, with a trailing separator: the user's
// configuration folder, then "Corvane", "Tessela", "BatchSets"; folders that do not
// exist are made on the way.
std::string BatchSetFolder();

// Why name cannot name a batch set, in words; empty when it can. Refused: an empty
// name, a path separator, "..", a leading dot (hidden files, "." and ".."), control
// characters, and names too long for a file name.
std::string BatchSetNameProblem(const std::string& name);

// The names of the sets in the folder, one per Next() call, in directory order; an
// empty name ends the listing. An entry named ".tss" ends it too, and entries whose
// names the other operations would refuse are passed over.
class BatchSetListing {
 public:
  BatchSetListing();
  ~BatchSetListing();
  BatchSetListing(const BatchSetListing&) = delete;
  BatchSetListing& operator=(const BatchSetListing&) = delete;

  std::string Next();

 private:
  DIR* folder_ = nullptr;
};

// Every name the listing yields, in its order.
std::vector<std::string> ListBatchSets();

// Reads the batch-set file at path and appends its items to items (unresolved).
// Returns false, leaving items untouched, when the file cannot be opened or is not
// a regular file of a batch set's size. Reading
// stops at the first empty line; malformed lines are skipped or read in part.
bool ReadBatchSetFile(const std::string& path, std::vector<TesselaAction>& items);

// Writes items to the file at path, one line per item, replacing it only once the
// whole text is written: a temporary file in the same folder is filled, then renamed
// over it, so a failed save leaves the old file as it was. Field 4 of a line with
// options is the item's options label for documentResolution and rulerUnit. Returns
// false (nothing replaced) when the file cannot be written or a name holds a TAB or
// a line end, which the format cannot carry.
bool WriteBatchSetFile(const std::string& path, const std::vector<TesselaAction>& items,
                       double documentResolution, int32_t rulerUnit);

// The three operations on the set of this name in BatchSetFolder(). A refused name
// is reported as an error and makes them return false without touching any file.
bool LoadBatchSet(const std::string& name, std::vector<TesselaAction>& items);
bool SaveBatchSet(const std::string& name, const std::vector<TesselaAction>& items,
                  double documentResolution, int32_t rulerUnit);
bool DeleteBatchSet(const std::string& name);

}  // namespace varnex
