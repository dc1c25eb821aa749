/*
 * Runs one operation over many image files. MakePlan turns the inputs and -o into a list of jobs,
 * and problems found there end the run before any file is touched. A plan with one plain file runs
 * in this process; other plans go to a pool of forked workers, each with its own host. The parent
 * sends job numbers through one pipe and reads outcomes from another, so a crash costs one file
 * and not the run. Reporter collects the outcomes, and RunBatch turns them into the exit status:
 * 0, 1 for failures, 2 for usage errors.
 */
#include "batch.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <thread>

#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::cli {

namespace fs = std::filesystem;
using hostapp::HostFailure;

namespace {

// Shared by the planning code; RunBatch catches the exception and returns status 2.
[[noreturn]] void Usage(const std::string& message) { throw HostFailure(kParamErr, message); }

// Maps accepted spellings to the extension that results get. It serves both --format and the
// choice of image files in folders, so a new entry changes both.
const std::map<std::string, std::string> kFormats = {{"png", "png"}, {"tif", "tif"}, {"tiff", "tif"},
                                                     {"jpg", "jpg"}, {"jpeg", "jpg"}, {"psd", "psd"}};

}  // namespace

void AddBatchOptions(CLI::App& command, BatchOptions& o) {
  const char* const group = "Files";
  command.add_option("-o,--output", o.output,
                     "the output file for one input; for several inputs, a folder, a pattern or OUT ending in "
                     "'/', the output folder (made when missing), where each result keeps its input's path and "
                     "name; a name template such as 'out/{name}-soft.{ext}' names each result")
      ->type_name("OUT")
      ->group(group);
  command.add_option("--format", o.format, "png, tif, jpg or psd instead of each input's own format")
      ->type_name("FMT")
      ->transform(CLI::Validator(
          [](std::string& value) {
            // The validator rewrites the value in place, so "jpeg" is stored as "jpg". An empty
            // return string means accepted, any other text is the error.
            auto it = kFormats.find(value);
            if (it == kFormats.end()) return "'" + value + "' (png, tif, jpg or psd)";
            value = it->second;
            return std::string();
          },
          "{png,tif,jpg,psd}", "format"))
      ->group(group);
  command.add_flag("--overwrite", o.overwrite, "results may replace their inputs and existing files")->group(group);
  command.add_flag("--update", o.update, "an existing result is replaced only when its input is newer")
      ->group(group);
  command.add_flag("-r,--recursive", o.recursive, "folders are descended into")->group(group);
  command.add_option("-j,--jobs", o.jobs, "N files at a time, one host each (default: one per core)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& value) {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The empty text needs its own test, because strtol then stops at the terminator just
            // as it does after a full number. Trailing characters such as in "4x" are caught by
            // *end, and numbers too large for long come back as the largest one and fail the
            // range.
            if (value.empty() || *end != '\0' || n < 1 || n > 256)
              return "'" + value + "' is not a number of files from 1 to 256";
            return std::string();
          },
          "", "1..256"))
      ->group(group);
  command.add_flag("--progress", o.progress, "a line per file when stderr is not a terminal")->group(group);
  command.add_flag("-q", o.quiet, "nothing but errors")->group(group);
  command.add_flag("--stop-on-error", o.stopOnError, "start no file after the first failure")->group(group);
  const char* const output = "Output";
  command.add_option("--depth", o.save.depth, "bits per channel of the results (default: each image's own)")
      ->type_name("BITS")
      ->check(CLI::IsMember({8, 16}))
      ->group(output);
  command.add_option("--jpeg-quality", o.save.jpegQuality, "JPEG quality from 0 (smallest) to 12 (best; default 10)")
      ->type_name("Q")
      ->check(CLI::Range(0, 12))
      ->group(output);
  command.add_option("--png-compression", o.save.pngCompression,
                     "PNG compression from 0 (none) to 9 (smallest for drawings and screenshots); 1, the "
                     "fastest, is as small as any on photographs (default " +
                         std::to_string(hostapp::kDefaultPngCompression) + ")")
      ->type_name("LEVEL")
      ->check(CLI::Range(0, 9))
      ->group(output);
  command.add_flag("--strip", o.save.strip, "write no metadata: no colour profile, no EXIF, XMP or IPTC")
      ->group(output);
  Repeatable(command.add_option("--keep", o.save.keep,
                                "keep only these kinds of metadata (default: all the host carries: the colour "
                                "profile, EXIF with orientation and resolution, XMP, and IPTC where the format "
                                "holds it: TIFF, JPEG, Photoshop)"))
      ->type_name("icc,exif,xmp,iptc")
      ->delimiter(',')
      ->check(CLI::IsMember({"icc", "exif", "xmp", "iptc"}))
      ->group(output);
  command.add_option("IN", o.inputs,
                     "files, folders and patterns ('photos/*.jpg'); a folder gives its PNG, TIFF, JPEG and PSD "
                     "files (-r: of its subfolders too)");
}

bool OutputOptions::Keeps(const std::string& kind) const {
  // --strip wins over everything. Without it an empty list keeps all kinds, and a list that names
  // kinds keeps only those.
  return !strip && (keep.empty() || std::find(keep.begin(), keep.end(), kind) != keep.end());
}

namespace {

// ---------------------------------------------------------------------------
// Planning: which files, and where each result goes
// ---------------------------------------------------------------------------

struct Source {
  fs::path file;
  fs::path relative;  // below the folder or pattern it was found by; the name for a file
};

// Compares in lower case, so "A.JPG" counts. The path type sees no extension in a name like
// ".png", which is therefore no image.
bool IsImageName(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return false;
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which bytes above 127 can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return kFormats.count(ext.substr(1)) != 0;
}

// Judges the last component only, not the folders above it.
bool Hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

bool HasPatternCharacters(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// The folder part of a pattern before its first component with a wildcard.
fs::path PatternBase(const std::string& pattern) {
  fs::path base;
  for (const fs::path& part : fs::path(pattern).parent_path()) {
    if (HasPatternCharacters(part.string())) break;
    base /= part;
  }
  return base;
}

// The image files of a folder (below it too with recursive), hidden ones and the
// output folder left out, in name order.
void AddFolder(const fs::path& folder, const fs::path& base, bool recursive, const fs::path& skip,
               std::vector<Source>& sources) {
  std::error_code ec;
  std::vector<Source> found;
  const auto consider = [&](const fs::directory_entry& entry) {
    std::error_code e;
    // is_regular_file follows links, so a link to an image counts as one, while a link to a folder
    // is dropped.
    if (Hidden(entry.path()) || !entry.is_regular_file(e) || !IsImageName(entry.path())) return;
    found.push_back({entry.path(), entry.path().lexically_relative(base)});
  };
  if (!recursive) {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      if (it->is_directory(e) && !it->is_symlink(e)) {
        // These folders are not descended into. Leaving out the output folder keeps results of an
        // earlier run from becoming inputs when it lies below the input folder.
        if (Hidden(it->path()) || (!skip.empty() && hostapp::SameFile(it->path().string(), skip.string())))
          it.disable_recursion_pending();
        continue;
      }
      consider(*it);
    }
  }
  // Both loops also end on an error, so it has to be looked at here; otherwise an unreadable
  // folder would pass as a shorter list.
  if (ec) Usage("cannot read the folder \"" + folder.string() + "\": " + ec.message());
  // Directory order is arbitrary, so sorting gives the same job order on each run.
  std::sort(found.begin(), found.end(), [](const Source& a, const Source& b) { return a.relative < b.relative; });
  sources.insert(sources.end(), found.begin(), found.end());
}

std::vector<std::string> Glob(const std::string& pattern) {
  glob_t g{};
  // GLOB_ERR makes an unreadable folder stop the search instead of silently yielding fewer
  // matches. A pattern without matches gives an empty list, which the caller reports.
  const int r = ::glob(pattern.c_str(), GLOB_ERR, nullptr, &g);
  std::vector<std::string> matches;
  if (r == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) matches.emplace_back(g.gl_pathv[i]);
  ::globfree(&g);
  // Thrown only after globfree, so the matches are released on the error paths too.
  if (r == GLOB_NOSPACE) throw std::bad_alloc();
  if (r == GLOB_ABORTED) Usage("cannot read the folders of the pattern \"" + pattern + "\"");
  return matches;
}

// The folder the results go to: -o itself, or the folder of a name template.
fs::path OutputRoot(const BatchOptions& o) {
  // "out/{name}.{ext}" gives "out"; "{name}.png" gives an empty path, which stands for the current
  // folder.
  return o.output.find_first_of("{}") != std::string::npos ? fs::path(o.output).parent_path() : fs::path(o.output);
}

struct Plan {
  std::vector<FileJob> jobs;
  bool single = false;  // one input file to the file -o names: the program's plain form
};

// "{name}" (the input's name without extension) and "{ext}" (the result's extension).
std::string ExpandTemplate(const std::string& pattern, const std::string& name, const std::string& ext) {
  // With the name "cat" and the extension "jpg", "{name}-soft.{ext}" becomes "cat-soft.jpg".
  // Inserted text is not scanned again, so braces in an input's name do no harm.
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') {
      if (pattern[i] == '}') Usage("-o: a '}' without its '{' in the name template \"" + pattern + "\"");
      out += pattern[i];
      continue;
    }
    const size_t close = pattern.find('}', i);
    if (close == std::string::npos) Usage("-o: a '{' without its '}' in the name template \"" + pattern + "\"");
    const std::string key = pattern.substr(i + 1, close - i - 1);
    if (key == "name") out += name;
    else if (key == "ext") out += ext;
    else Usage("-o: unknown name \"{" + key + "}\" in the name template (use {name} and {ext})");
    // Continues at the closing brace, which the loop's own step then passes.
    i = close;
  }
  return out;
}

// Checks the options, collects the sources in the order given, then gives each one an output path.
// Problems are thrown as usage errors, so a returned plan is complete.
Plan MakePlan(const BatchOptions& o) {
  if (o.save.strip && !o.save.keep.empty()) Usage("--strip keeps nothing; drop --keep, or --strip to keep some");
  if (o.inputs.empty()) Usage("no input image");
  if (o.output.empty()) Usage("no output (-o OUT)");
  const bool isTemplate = o.output.find_first_of("{}") != std::string::npos;
  const bool slash = o.output.back() == '/';
  std::error_code ec;

  // The output folder is never read as input, whatever -r finds.
  const fs::path outFolder = OutputRoot(o);
  std::vector<Source> sources;
  // Set by the form of the inputs and not by the number of files found: a folder that holds one
  // image still needs an output folder.
  bool severalWanted = o.inputs.size() > 1;
  for (const std::string& input : o.inputs) {
    if (fs::is_directory(input, ec)) {
      severalWanted = true;
      AddFolder(input, input, o.recursive, outFolder, sources);
    } else if (fs::exists(input, ec) || fs::is_symlink(input, ec)) {
      sources.push_back({input, fs::path(input).filename()});
    } else if (HasPatternCharacters(input)) {
      severalWanted = true;
      const std::vector<std::string> matches = Glob(input);
      if (matches.empty()) Usage("no file matches \"" + input + "\"");
      const fs::path base = PatternBase(input);
      for (const std::string& m : matches) {
        if (fs::is_directory(m, ec)) AddFolder(m, base, o.recursive, outFolder, sources);
        else if (!Hidden(m)) sources.push_back({m, fs::path(m).lexically_relative(base)});
      }
    } else {
      // Reported as that file's failure when it is opened, like any unreadable file.
      sources.push_back({input, fs::path(input).filename()});
    }
  }
  if (sources.empty()) {
    const std::string what =
        o.inputs.size() == 1 ? "the folder \"" + o.inputs[0] + "\" holds" : std::string("the inputs hold");
    Usage(what + " no PNG, TIFF, JPEG or PSD file" + (o.recursive ? "" : " (-r looks into subfolders too)"));
  }

  Plan plan;
  // One file to one file holds only if nothing hints at a folder: "a.jpg -o b.png" is single,
  // while "-o out/" and an existing folder are not.
  plan.single = !isTemplate && !slash && !severalWanted && !fs::is_directory(o.output, ec);
  const auto checkFormat = [](const std::string& output) {
    if (hostapp::FormatFromExtension(output) == hostapp::FileFormat::None)
      Usage("cannot tell the format of \"" + output + "\"; name it .png, .tif, .jpg or .psd");
  };
  if (plan.single) {
    checkFormat(o.output);
    const FileJob job{sources[0].file.string(), o.output, sources[0].file.string()};
    // Formats are compared rather than spellings, so --format tif agrees with an output named
    // "b.tiff".
    if (!o.format.empty() && hostapp::FormatFromExtension(o.output) !=
                                 hostapp::FormatFromExtension("x." + o.format))
      Usage("--format " + o.format + " disagrees with the output's name \"" + o.output + "\"");
    plan.jobs.push_back(job);
    return plan;
  }
  if (!o.singleOnly.empty()) Usage(o.singleOnly + " goes with one input image and one output file");

  const std::string pattern = isTemplate ? fs::path(o.output).filename().string() : "";
  if (isTemplate && outFolder.string().find_first_of("{}") != std::string::npos)
    Usage("-o: the name template's folders cannot hold {...}; only the file name can");
  std::map<std::string, std::string> taken;  // output -> input
  for (const Source& s : sources) {
    const std::string own = s.file.extension().string();
    // An extension of less than 2 characters is empty or a lone dot, so there is nothing to reuse.
    if (o.format.empty() && own.size() < 2)
      Usage("\"" + s.file.string() + "\" has no extension to keep; name the format with --format");
    const std::string ext = o.format.empty() ? own.substr(1) : o.format;
    fs::path name;
    if (isTemplate) name = ExpandTemplate(pattern, s.relative.stem().string(), ext);
    else name = fs::path(s.relative.filename()).replace_extension(ext);
    const std::string n = name.string();
    // The template may fill only one path component; a slash would put the result into another
    // folder than the one worked out below.
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos)
      Usage("-o: the template makes \"" + n + "\" of " + s.file.string() + ", which is no file name");
    // The relative folder is appended to the output folder, and ".." in it would lead out again.
    for (const fs::path& part : s.relative.parent_path())
      if (part == ".." || part == ".") Usage("the input \"" + s.file.string() + "\" lies outside its folder");
    FileJob job;
    job.input = s.file.string();
    job.output = (outFolder / s.relative.parent_path() / name).string();
    job.shown = s.file.string();
    // Catches two inputs with one result, such as a.png and a.tif with --format jpg, or x/a.jpg
    // and y/a.jpg named as files. Paths are normalised first so that different spellings of one
    // place collide too.
    auto [it, fresh] = taken.emplace(fs::path(job.output).lexically_normal().string(), job.input);
    if (!fresh)
      Usage("\"" + it->second + "\" and \"" + job.input + "\" would both be written as \"" + job.output + "\"");
    // Also stops inputs with an unsupported extension, such as "notes.txt" named directly without
    // --format.
    checkFormat(job.output);
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

// Refuses a result that would replace any input unless --overwrite (then only its own
// input): a usage error, before any file is started. Outputs that do not exist yet
// replace nothing.
void CheckInputsKept(const Plan& plan, bool overwrite) {
  // Files are identified by device and inode rather than by path, so an output that reaches an
  // input through a link or another spelling is still recognised.
  std::map<std::pair<dev_t, ino_t>, const FileJob*> inputs;
  struct stat st{};
  for (const FileJob& job : plan.jobs)
    if (::stat(job.input.c_str(), &st) == 0) inputs.emplace(std::make_pair(st.st_dev, st.st_ino), &job);
  for (const FileJob& job : plan.jobs) {
    if (::stat(job.output.c_str(), &st) != 0) continue;
    auto it = inputs.find({st.st_dev, st.st_ino});
    // Even with --overwrite a job may replace only its own input, since another job might still
    // have to read the file or may have read it already.
    if (it == inputs.end() || (overwrite && it->second == &job)) continue;
    Usage("the output \"" + job.output + "\" would replace the input \"" + it->second->input + "\"" +
          (it->second == &job ? "; add --overwrite to allow it" : ""));
  }
}

// ---------------------------------------------------------------------------
// One file
// ---------------------------------------------------------------------------

enum class Status : uint32_t { Done, Failed, Skipped, NotStarted };

// The result of one job, or the verdict on an existing output. Status::Done from
// CheckExistingOutput means "go ahead" and not that work was done.
struct Outcome {
  Status status = Status::NotStarted;
  std::string reason;
  double seconds = 0;
};

// Why an existing output is left alone, or Done to go ahead.
Outcome CheckExistingOutput(const FileJob& job, const BatchOptions& o) {
  struct stat out{}, in{};
  // lstat also sees a link whose target is missing, so such a link counts as an existing output.
  if (::lstat(job.output.c_str(), &out) != 0) return {Status::Done, "", 0};
  // Comes before the --update test, so with both options the output is always rebuilt.
  if (o.overwrite) return {Status::Done, "", 0};
  if (o.update && ::stat(job.input.c_str(), &in) == 0) {
    // Nanoseconds decide only within the same second: input 100 s 5 ns against output 100 s 3 ns
    // is newer. Equal times count as up to date.
    const auto newer = in.st_mtim.tv_sec != out.st_mtim.tv_sec ? in.st_mtim.tv_sec > out.st_mtim.tv_sec
                                                               : in.st_mtim.tv_nsec > out.st_mtim.tv_nsec;
    if (newer) return {Status::Done, "", 0};
    return {Status::Skipped, "\"" + job.output + "\" is up to date", 0};
  }
  return {Status::Failed,
          "\"" + job.output + "\" exists; add --overwrite to replace it, or --update to replace it when the input "
          "is newer",
          0};
}

// Makes the folders of an output below the output folder, refusing symbolic links
// on the way: a link planted there would send the result elsewhere.
void PrepareFolders(const fs::path& root, const FileJob& job) {
  // Walks down from the root one component at a time. The root itself is not checked, so the
  // output folder the user named may be a link.
  fs::path at = root;
  const fs::path relative = fs::path(job.output).parent_path().lexically_relative(root);
  for (const fs::path& part : relative) {
    // This is what a result directly in the root gives; there is no folder to make.
    if (part == ".") continue;
    at /= part;
    struct stat st{};
    if (::lstat(at.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode))
        throw HostFailure(kParamErr, "\"" + at.string() + "\" is a symbolic link; the result is not written through it");
      if (!S_ISDIR(st.st_mode)) throw HostFailure(kParamErr, "\"" + at.string() + "\" is not a folder");
    } else if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
      throw HostFailure(kParamErr, "cannot make the folder \"" + at.string() + "\": " + std::strerror(errno));
    }
  }
  struct stat st{};
  if (::lstat(job.output.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw HostFailure(kParamErr, "\"" + job.output + "\" is a symbolic link; the result is not written through it");
}

// Turns each exception into a failed outcome, so that the worker can go on with its next file.
// bad_alloc comes first because it is a std::exception too and would otherwise be caught there.
Outcome ApplyOne(hostapp::Host& host, const ApplyFile& apply, const FileJob& job, const fs::path& root) {
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome{Status::Done, "", 0};
  try {
    PrepareFolders(root, job);
    apply(host, job);
  } catch (const std::bad_alloc&) {
    outcome = {Status::Failed, "not enough memory", 0};
  } catch (const std::exception& e) {
    outcome = {Status::Failed, e.what(), 0};
  } catch (...) {
    outcome = {Status::Failed, "failed for an unknown reason", 0};
  }
  // The next file starts in a host without this one's documents.
  while (host.documents().Count() > 0) host.documents().Close(host.documents().All().front()->id());
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}

// ---------------------------------------------------------------------------
// Worker processes
// ---------------------------------------------------------------------------

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    // A signal before any byte was written is no failure; the call is repeated. Short writes
    // continue with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly size bytes; false at the end of the stream or on an error.
bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    // A result of 0 is the end of the stream, which is how a worker learns that there is no more
    // work and how the parent notices a dead worker.
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sent as raw bytes and followed by length bytes of reason text. Parent and worker are forks of
// the same program, so both ends agree on the layout.
struct ResultHeader {
  uint32_t job;
  uint32_t status;
  uint32_t length;
  double seconds;
};

// The parent's view of one child. tasks becomes -1 once no more work is handed out, while results
// stays open until the child has ended.
struct Worker {
  pid_t pid = -1;
  int tasks = -1;    // the parent writes job numbers here
  int results = -1;  // and reads outcomes here
  int job = -1;      // the job in hand, -1 when idle
};

[[noreturn]] void WorkerMain(int tasks, int results, const std::vector<FileJob>& jobs, const BatchOptions& o,
                             HostOptions hostOptions, const ApplyFile& apply, int pixelThreads, bool first) {
  // Every worker loads the same plug-ins: the first says which failed to load.
  if (!first) hostOptions.quiet = true;
  // A worker outlives no parent: the signal's handler removes its temporary.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  hostapp::SetPixelThreads(pixelThreads);
  std::unique_ptr<hostapp::Host> host;
  std::string hostProblem;
  try {
    host = MakeHost(hostOptions);
  } catch (const std::exception& e) {
    // The problem is kept instead of ending the worker, so each file sent to it fails with this
    // reason.
    hostProblem = std::string("the host did not start: ") + e.what();
  }
  const fs::path root = OutputRoot(o);
  uint32_t index = 0;
  // Ends when the parent closes its end of the task pipe.
  while (ReadAll(tasks, &index, sizeof index)) {
    Outcome outcome = index < jobs.size() && host ? ApplyOne(*host, apply, jobs[index], root)
                                                  : Outcome{Status::Failed, hostProblem, 0};
    const ResultHeader header{index, static_cast<uint32_t>(outcome.status),
                              static_cast<uint32_t>(outcome.reason.size()), outcome.seconds};
    if (!WriteAll(results, &header, sizeof header) || !WriteAll(results, outcome.reason.data(), outcome.reason.size()))
      break;
  }
  // _exit runs no destructors and flushes no streams, so the host is torn down and the output
  // flushed by hand.
  host.reset();
  std::fflush(nullptr);
  ::_exit(0);
}

// Tells a crash by signal from an ordinary exit, and is used when a worker ended without
// delivering its outcome.
std::string WorkerEnd(int status) {
  if (WIFSIGNALED(status)) {
    const int s = WTERMSIG(status);
    const char* name = ::strsignal(s);
    return "the worker process ended with signal " + std::to_string(s) + " (" + (name ? name : "unknown") + ")";
  }
  return "the worker process ended (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
         ") before finishing the file";
}

// A worker that died mid-save leaves its temporary beside the output
// (".NAME.XXXXXX", as the host's save names it).
void RemoveTemporaries(const std::string& output) {
  const fs::path out(output);
  // For "out/a.png" the prefix is ".a.png.", and names with exactly six more characters are
  // removed, such as ".a.png.Ab12Cd".
  const std::string prefix = "." + out.filename().string() + ".";
  std::error_code ec;
  const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

class Reporter {
 public:
  Reporter(const char* command, const BatchOptions& o, size_t total)
      : command_(command), quiet_(o.quiet), total_(total), start_(std::chrono::steady_clock::now()) {
    // The bar needs a terminal, because it redraws its line with control sequences. Elsewhere
    // --progress gives plain lines, and --quiet switches both off.
    bar_ = !quiet_ && ::isatty(STDERR_FILENO);
    lines_ = !quiet_ && !bar_ && o.progress;
  }

  // Must be called once per job that has an outcome, as it moves the count that the bar and the
  // "[n/total]" prefix show.
  void Finished(const FileJob& job, const Outcome& outcome) {
    ++finished_;
    ++counts_[outcome.status];
    if (outcome.status == Status::Failed) failures_.emplace_back(job.shown, outcome.reason);
    if (lines_) {
      std::string line = "[" + std::to_string(finished_) + "/" + std::to_string(total_) + "] ";
      if (outcome.status == Status::Done) line += "done " + job.shown + " -> " + job.output;
      else if (outcome.status == Status::Skipped) line += "skipped " + job.shown + ": " + outcome.reason;
      else line += "failed " + job.shown + ": " + outcome.reason;
      std::fprintf(stderr, "tessela %s: %s\n", command_, line.c_str());
    } else if (bar_) {
      // Clears the bar's line first, so that the failure stays above the bar drawn next.
      if (outcome.status == Status::Failed)
        std::fprintf(stderr, "\r\033[Ktessela %s: failed %s: %s\n", command_, job.shown.c_str(),
                     outcome.reason.c_str());
      DrawBar();
    }
  }

  bool AnyFailed() const { return !failures_.empty(); }

  // Quiet runs print the failures and no totals. Failures already shown beside the bar are listed
  // here again, so they stand together at the end.
  void Summary(size_t notStarted) {
    const double seconds = Elapsed();
    if (bar_) std::fprintf(stderr, "\r\033[K");
    if (quiet_) {
      for (const auto& [name, reason] : failures_)
        std::fprintf(stderr, "tessela %s: %s: %s\n", command_, name.c_str(), reason.c_str());
      return;
    }
    std::fprintf(stderr, "tessela %s: %zu done, %zu failed, %zu skipped", command_, counts_[Status::Done],
                 counts_[Status::Failed], counts_[Status::Skipped]);
    if (notStarted > 0) std::fprintf(stderr, ", %zu not started after the failure", notStarted);
    std::fprintf(stderr, " in %.1f s\n", seconds);
    for (const auto& [name, reason] : failures_)
      std::fprintf(stderr, "  failed %s: %s\n", name.c_str(), reason.c_str());
  }

 private:
  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void DrawBar() {
    constexpr int kWidth = 30;
    // Integer division rounds down: 5 of 20 files fill 30 * 5 / 20 = 7 places. The max avoids a
    // division by zero.
    const int filled = static_cast<int>(kWidth * finished_ / std::max<size_t>(total_, 1));
    const double seconds = Elapsed();
    const double rate = seconds > 0 ? finished_ / seconds : 0;
    // Assumes that the rest goes on at the average rate so far: 5 of 20 files in 10 s are 0.5
    // files/s, so 15 files need 30 s.
    const double left = rate > 0 ? (total_ - finished_) / rate : 0;
    std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu files, %.1f files/s, %.0f s left", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), finished_, total_, rate, left);
    std::fflush(stderr);
  }

  const char* command_;
  bool quiet_, bar_ = false, lines_ = false;
  size_t total_, finished_ = 0;
  std::map<Status, size_t> counts_;
  std::vector<std::pair<std::string, std::string>> failures_;
  std::chrono::steady_clock::time_point start_;
};

// ---------------------------------------------------------------------------
// The pool
// ---------------------------------------------------------------------------

class Pool {
 public:
  Pool(const std::vector<FileJob>& jobs, const BatchOptions& o, const HostOptions& hostOptions,
       const ApplyFile& apply, Reporter& reporter)
      : jobs_(jobs), o_(o), hostOptions_(hostOptions), apply_(apply), reporter_(reporter) {}

  // Runs the jobs listed in todo; returns how many were never started.
  size_t Run(const std::vector<uint32_t>& todo) {
    todo_ = todo;
    // hardware_concurrency may return 0 when the number is unknown.
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = static_cast<size_t>(o_.jobs > 0 ? o_.jobs : cores);
    const size_t count = std::min(wanted, todo_.size());
    // Kernels share the cores only when the files leave some idle.
    pixelThreads_ = todo_.size() < static_cast<size_t>(cores) ? std::max(1, cores / static_cast<int>(count)) : 1;
    for (size_t i = 0; i < count; ++i) {
      Start();
      Feed(workers_.back());
    }
    while (!workers_.empty()) Wait();
    // next_ counts the files handed out, so the difference is what was left after a stop.
    return todo_.size() - next_;
  }

 private:
  void Start() {
    int tasks[2], results[2];
    // Close-on-exec keeps these pipes out of programs that a worker may start, where an open copy
    // would hide the end of the stream.
    if (::pipe2(tasks, O_CLOEXEC) != 0) throw HostFailure(hostapp::kFileIOErr, std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(results, O_CLOEXEC) != 0) {
      ::close(tasks[0]);
      ::close(tasks[1]);
      throw HostFailure(hostapp::kFileIOErr, std::string("pipe: ") + std::strerror(errno));
    }
    // The child gets a copy of the stream buffers; text still in them would be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw HostFailure(hostapp::kFileIOErr, std::string("cannot start a worker: ") + std::strerror(errno));
    if (pid == 0) {
      // The child inherits the parent's ends of the other workers' pipes. If it kept a copy of a
      // task pipe's write end, that worker would never see its end and Wait would not finish.
      for (const Worker& w : workers_) {
        ::close(w.tasks);
        ::close(w.results);
      }
      ::close(tasks[1]);
      ::close(results[0]);
      // Does not return, so the child never runs the parent's code below.
      WorkerMain(tasks[0], results[1], jobs_, o_, hostOptions_, apply_, pixelThreads_, !started_);
    }
    ::close(tasks[0]);
    ::close(results[1]);
    started_ = true;
    workers_.push_back(Worker{pid, tasks[1], results[0], -1});
  }

  bool Stopping() const { return o_.stopOnError && failed_; }

  // Hands the worker the next file, or tells it there is none (it then ends).
  void Feed(Worker& w) {
    // The worker counts as idle until a job number has really been sent.
    w.job = -1;
    if (next_ < todo_.size() && !Stopping()) {
      const uint32_t index = todo_[next_];
      if (WriteAll(w.tasks, &index, sizeof index)) {
        // Advanced only after a successful write, so a file that could not be sent to a dead
        // worker stays in the queue.
        ++next_;
        w.job = static_cast<int>(index);
        return;
      }
    }
    if (w.tasks >= 0) ::close(w.tasks);
    w.tasks = -1;
  }

  void Wait() {
    std::vector<pollfd> fds;
    // Rebuilt on each call because workers come and go; the positions match workers_ as it is at
    // this moment.
    for (const Worker& w : workers_) fds.push_back({w.results, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) return;
      throw HostFailure(hostapp::kFileIOErr, std::string("poll: ") + std::strerror(errno));
    }
    // Goes backwards because Read may erase entry i and append a replacement at the end; the lower
    // positions still to be visited stay valid.
    for (size_t i = fds.size(); i-- > 0;)
      if (fds[i].revents != 0) Read(i);
  }

  void Read(size_t i) {
    Worker& w = workers_[i];
    ResultHeader header{};
    if (ReadAll(w.results, &header, sizeof header)) {
      std::string reason(header.length, '\0');
      // A reason above 1 MiB or a job number other than the one in hand means that the stream
      // cannot be followed any more, and the worker is treated as lost.
      if (header.length <= (1u << 20) && ReadAll(w.results, reason.data(), reason.size()) &&
          static_cast<int>(header.job) == w.job) {
        Record(header.job, Outcome{static_cast<Status>(header.status), reason, header.seconds});
        Feed(w);
        return;
      }
    }
    // The worker is gone: its file failed with the reason the system gives.
    if (w.tasks >= 0) ::close(w.tasks);
    ::close(w.results);
    int status = 0;
    // Both pipes are closed by now, so a worker still waiting for work sees the end and exits
    // instead of blocking this wait.
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Copied first, because w refers into the vector and is no longer valid after the erase.
    const int job = w.job;
    workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
    // An idle worker has no file to answer for, so its end is not an outcome.
    if (job < 0) return;
    RemoveTemporaries(jobs_[job].output);
    Record(static_cast<uint32_t>(job), Outcome{Status::Failed, WorkerEnd(status), 0});
    // The dead worker is replaced only while files are waiting; Record has already noted the
    // failure, so --stop-on-error holds here.
    if (next_ < todo_.size() && !Stopping()) {
      Start();
      Feed(workers_.back());
    }
  }

  // Sets the flag that Stopping looks at, so it must run before the next Feed.
  void Record(uint32_t job, const Outcome& outcome) {
    if (outcome.status == Status::Failed) failed_ = true;
    reporter_.Finished(jobs_[job], outcome);
  }

  // These references are only borrowed and must outlive the pool.
  const std::vector<FileJob>& jobs_;
  const BatchOptions& o_;
  const HostOptions& hostOptions_;
  const ApplyFile& apply_;
  Reporter& reporter_;
  std::vector<Worker> workers_;
  // Holds positions in jobs_, not jobs; next_ in turn is a position in this list.
  std::vector<uint32_t> todo_;
  size_t next_ = 0;
  int pixelThreads_ = 1;
  bool failed_ = false;
  bool started_ = false;  // a worker was started already
};

// Handles the one-file form without a worker or summary. An up-to-date output is success; an
// existing one without --overwrite or --update is a failure, decided before the host is started.
int RunSingle(const char* command, const FileJob& job, const BatchOptions& o, const HostOptions& hostOptions,
              const ApplyFile& apply) {
  const Outcome existing = CheckExistingOutput(job, o);
  if (existing.status == Status::Skipped) {
    if (!o.quiet) std::fprintf(stderr, "tessela %s: skipped: %s\n", command, existing.reason.c_str());
    return 0;
  }
  if (existing.status == Status::Failed) {
    std::fprintf(stderr, "tessela %s: %s\n", command, existing.reason.c_str());
    return 1;
  }
  try {
    std::unique_ptr<hostapp::Host> host = MakeHost(hostOptions);
    apply(*host, job);
    return 0;
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela %s: %s\n", command, e.what());
    return 1;
  }
}

}  // namespace

int RunBatch(const char* command, const BatchOptions& o, const HostOptions& hostOptions, const ApplyFile& apply) {
  Plan plan;
  try {
    plan = MakePlan(o);
    CheckInputsKept(plan, o.overwrite);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela %s: %s\n", command, e.what());
    return 2;
  }
  if (plan.single) return RunSingle(command, plan.jobs[0], o, hostOptions, apply);

  const fs::path root = OutputRoot(o);
  std::error_code ec;
  // An empty root is the current folder and needs no making.
  if (!root.empty() && !fs::is_directory(root, ec) && !fs::create_directories(root, ec)) {
    std::fprintf(stderr, "tessela %s: cannot make the output folder \"%s\": %s\n", command, root.c_str(),
                 ec.message().c_str());
    return 1;
  }
  Reporter reporter(command, o, plan.jobs.size());
  std::vector<uint32_t> todo;
  bool failed = false;
  for (uint32_t i = 0; i < plan.jobs.size(); ++i) {
    // Existing outputs are settled before any worker starts, so skipped and refused files are
    // reported first and never reach the pool.
    const Outcome existing = CheckExistingOutput(plan.jobs[i], o);
    if (existing.status == Status::Done) todo.push_back(i);
    else reporter.Finished(plan.jobs[i], existing);
    failed = failed || existing.status == Status::Failed;
  }
  // A worker that dies leaves a closed pipe: that is its file's failure, not the
  // program's end.
  std::signal(SIGPIPE, SIG_IGN);
  size_t notStarted = 0;
  // With --stop-on-error, a refused output already counts as the first failure, so no file is
  // started and all waiting ones are reported as such.
  if (o.stopOnError && failed) notStarted = todo.size();
  else if (!todo.empty()) notStarted = Pool(plan.jobs, o, hostOptions, apply, reporter).Run(todo);
  reporter.Summary(notStarted);
  // Files that were never started also make the status 1, so a run that stopped early cannot pass
  // as complete.
  return failed || reporter.AnyFailed() || notStarted > 0 ? 1 : 0;
}

}  // namespace tessela::cli
