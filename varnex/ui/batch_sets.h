// Batch sets: named, ordered lists of effects kept as small text files, one item per
// line with TAB-separated fields, in a per-user folder.
#pragma once

#include <string>
#include <vector>

#include "modules/catalogue_types.h"

namespace varnex {

// The folder of the batch-set files, with a trailing separator: the user's
// configuration folder, then "Corvane", "Tessela", "BatchSets"; folders that do not
// exist are made on the way.
std::string BatchSetFolder();

// Reads the batch-set file at path and appends its items to items (unresolved).
// Returns false, leaving items untouched, when the file cannot be opened or is not
// a regular file of a batch set's size. Reading
// stops at the first empty line; malformed lines are skipped or read in part.
bool ReadBatchSetFile(const std::string& path, std::vector<TesselaAction>& items);

// Appends the items of a batch-set file's text, read as ReadBatchSetFile does.
void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items);

// The batch set of this name in BatchSetFolder().
bool LoadBatchSet(const std::string& name, std::vector<TesselaAction>& items);

}  // namespace varnex
