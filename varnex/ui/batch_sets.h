// Batch sets: named, ordered lists of effects kept as small text files, one item per
// line with TAB-separated fields, in a per-user folder.
//
// A set's name is typed by the user and becomes part of a path, so every operation
// that takes a name refuses one that could leave the folder or hide the file (see
// BatchSetNameProblem) and says why in an error message.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/catalogue_types.h"

namespace varnex {

// The host's ruler units, as RulerUnits() reports them.
enum : int32_t {
  kRulerPixels = 1,
  kRulerInches = 2,
  kRulerPercent = 3,
  kRulerCentimetres = 4,
  kRulerMillimetres = 5,
  kRulerPoints = 6,
  kRulerPicas = 7,
};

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

// Appends the items of a batch-set file's text, read as ReadBatchSetFile does.
void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items);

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

// The text after the TAB of an item's label: its size and mask options, e.g.
// "(W=5 in res=300)(Show)"; empty for an item without options. Sizes in points are
// shown in the ruler unit; r is the spec's resolution, else documentResolution.
std::string OptionsLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit);

// The label of an item in the batch list and the load dialog: module, set and
// effect on three lines, then a TAB and the options label when there is one.
std::string FormatItemLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit);

}  // namespace varnex
