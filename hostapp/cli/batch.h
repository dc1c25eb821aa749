// The commands that write an image (run, replay, play) take files, folders and
// patterns and write one output per input: to the file -o names when there is a
// single input, otherwise into the folder -o names (or as its name template says),
// keeping each input's path below the folder it was found in.
//
// Several files are worked on by worker processes, one host each: plug-ins keep their
// state in their own globals, so two hosts never share one process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common.h"

namespace tessela::cli {

// How each result is written beside its pixels.
struct OutputOptions {
  int depth = 0;                  // --depth 8 or 16; 0 keeps the document's
  int jpegQuality = -1;           // --jpeg-quality 0..12; -1 is the host's default
  int pngCompression = -1;        // --png-compression 0..9; -1 is the host's default
  bool strip = false;             // --strip: no metadata at all
  std::vector<std::string> keep;  // --keep: only these kinds (icc, exif, xmp, iptc); empty keeps all

  bool Keeps(const std::string& kind) const;
};

struct BatchOptions {
  std::vector<std::string> inputs;  // files, folders and patterns as the user typed them
  std::string output;               // -o: a file, a folder, or a name template
  std::string format;               // --format: png, tif, jpg or psd; empty keeps each input's
  bool overwrite = false;           // outputs may replace inputs and existing outputs
  bool update = false;              // an existing output is replaced when its input is newer
  bool recursive = false;           // -r: folders are descended
  bool progress = false;            // one line per file when stderr is no terminal
  bool quiet = false;               // -q: nothing but errors
  bool stopOnError = false;         // no file is started after the first failure
  int jobs = 0;                     // -j: worker processes; 0 is one per core
  std::string singleOnly;           // a command option that makes sense for one file only
  OutputOptions save;
};

// Declares the file options and the inputs (IN..., after the command's own
// arguments) on a command, bound to options.
void AddBatchOptions(CLI::App& command, BatchOptions& options);

// One input and where its result goes.
struct FileJob {
  std::string input, output;
  std::string shown;  // the input as messages name it
};

// The work for one file: opens job.input in the host, applies the command and saves
// job.output through the host's atomic save. Throws (HostFailure) with the reason.
using ApplyFile = std::function<void(hostapp::Host& host, const FileJob& job)>;

// Expands the inputs, plans every output and applies the command to each file, in
// worker processes when there are several. Reports progress and a summary on stderr
// as "tessela <command>: ...". Returns 0 when every file succeeded or was up to date,
// 1 when any failed, 2 for a usage error (nothing is started then).
int RunBatch(const char* command, const BatchOptions& options, const HostOptions& hostOptions,
             const ApplyFile& apply);

}  // namespace tessela::cli
