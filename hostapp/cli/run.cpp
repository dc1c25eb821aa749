// tessela run: starts a module's menu entry without its dialog, with the effect (or
// the batch-set file) given on the command line as the run's parameters, and saves
// the result. What ran can be recorded as an action file for `tessela replay`.
#include "run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "action_file.h"
#include "batch.h"
#include "cli.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/file_access.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/protocol/batch_set_format.h"
#include "tessela/protocol/keys.h"
#include "tessela/codes.h"

namespace tessela::cli {

using hostapp::Descriptor;
using hostapp::Host;
using hostapp::HostFailure;
using hostapp::List;
using hostapp::Value;

// ---------------------------------------------------------------------------
// Shared by run, replay and list
// ---------------------------------------------------------------------------

hostapp::Document& OpenInput(Host& host, const std::string& path) {
  return hostapp::OpenDocumentFile(host.documents(), path);
}

hostapp::TemporaryFile StageOutput(Host& host, hostapp::Document& document, const std::string& path,
                                   const OutputOptions& options) {
  if (options.depth != 0 && options.depth != document.state().depth) {
    host.documents().Activate(document.id());
    Descriptor args, result;
    args.Put(code::keyDepth, Value::Integer(options.depth));
    const SPErr code = host.Play(code::eventConvertMode, &args, kDialogSilent, result);
    if (code != 0)
      throw HostFailure(code, "--depth " + std::to_string(options.depth) + ": converting failed with " +
                                  CodeText(code) + ": " + ResultMessage(result));
  }
  hostapp::SaveOptions save;
  if (options.jpegQuality >= 0) save.jpegQuality = options.jpegQuality;
  if (options.pngCompression >= 0) save.pngCompression = options.pngCompression;
  hostapp::Metadata metadata = document.metadata();
  if (!options.Keeps("exif")) metadata.exif = nullptr;
  if (!options.Keeps("xmp")) metadata.xmp = nullptr;
  if (!options.Keeps("iptc")) metadata.iptc = nullptr;
  if (options.Keeps("icc")) return hostapp::WriteImageTemporary(path, document.state(), metadata, save);
  hostapp::DocState state = document.state();
  state.profile = {};
  return hostapp::WriteImageTemporary(path, state, metadata, save);
}

void SaveOutput(Host& host, hostapp::Document& document, const std::string& path, const OutputOptions& options) {
  StageOutput(host, document, path, options).Commit();
}

namespace {

struct CodeName {
  SPErr code;
  const char* words;
};

const CodeName kCodeNames[] = {
    {kUserCanceled, "cancelled"},
    {kParamErr, "bad parameter"},
    {kMemFullErr, "not enough memory"},
    {kNilHandleErr, "missing memory handle"},
    {kPlugInHostInsufficient, "the host is too old for the plug-in"},
    {kDepthNotSupported, "depth not supported"},
    {kErrParm, "parameter error"},
    {kNotImplemented, "not supported"},
    {kBadParameter, "bad parameter"},
    {kUnknownEvent, "unknown command"},
    {kNoSuchKey, "missing key"},
    {kWrongType, "value of the wrong type"},
    {hostapp::kFileIOErr, "file read or write error"},
    {hostapp::kFileFormatErr, "unknown or damaged file"},
    {hostapp::kSuiteNotFound, "suite not found"},
    {hostapp::kHostInternalError, "internal error"},
};

// Varnex stamps its log lines "YYYY/MM/DD HH:MM:SS: "; the stamp says nothing the
// terminal does not.
std::string WithoutTimeStamp(const std::string& line) {
  static const char kShape[] = "dddd/dd/dd dd:dd:dd: ";
  const size_t n = sizeof kShape - 1;
  if (line.size() < n) return line;
  for (size_t i = 0; i < n; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) return line;
  }
  return line.substr(n);
}

// The process's stderr sent to a temporary file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) Restore();
  }
  ~StderrCapture() {
    Restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The lines written meanwhile (the first 64 KiB), and stderr back where it was.
  std::vector<std::string> Finish() {
    Restore();
    std::vector<std::string> lines;
    if (file_ == nullptr) return lines;
    std::rewind(file_);
    std::string text(64 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(WithoutTimeStamp(line));
    return lines;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace

std::string CodeText(SPErr code) {
  std::string words;
  for (const CodeName& c : kCodeNames)
    if (c.code == code) words = c.words;
  const auto u = static_cast<uint32_t>(code);
  bool printable = true;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>(u >> shift);
    if (c < 0x20 || c > 0x7E) printable = false;
  }
  const std::string number = printable ? "'" + hostapp::FourCCText(code) + "'" : std::to_string(code);
  if (words.empty()) return printable ? number : "code " + number;
  return number + " (" + words + ")";
}

SPErr PlayKeepingLog(Host& host, TypeID event, const Descriptor* args, int32_t dialogOption, Descriptor& result,
                     std::vector<std::string>& pluginLog, bool* hasResult) {
  StderrCapture capture;
  const SPErr code = host.Play(event, args, dialogOption, result, hasResult);
  pluginLog = capture.Finish();
  return code;
}

std::string LogReason(const std::vector<std::string>& pluginLog) {
  std::string reason;
  // A plug-in logs the inner failure first and the step that it ended last.
  for (auto it = pluginLog.rbegin(); it != pluginLog.rend(); ++it) {
    std::string line = *it;
    if (line.rfind("Error:", 0) == 0) line.erase(0, 6);
    line.erase(0, line.find_first_not_of(' '));
    if (!line.empty()) reason += (reason.empty() ? "" : "; ") + line;
  }
  return reason;
}

void PrintPluginLog(const char* command, const std::vector<std::string>& pluginLog) {
  for (const std::string& line : pluginLog) std::fprintf(stderr, "tessela %s: %s\n", command, line.c_str());
}

bool ReportedStop(const char* command, SPErr code, const std::string& step, const std::string& message,
                  const std::string& output) {
  if (code != hostapp::kActionStopped) return false;
  std::fprintf(stderr, "tessela %s: %s: %s; the result so far goes to %s\n", command, step.c_str(),
               message.empty() ? "the action stops here" : message.c_str(), output.c_str());
  return true;
}

std::string ResultMessage(const Descriptor& result) {
  std::string message;
  result.GetString(code::keyMessage, message);
  return message;
}

// ---------------------------------------------------------------------------
// tessela run
// ---------------------------------------------------------------------------

namespace {

struct RunOptions {
  HostOptions host;
  std::string module, set, effect;
  std::string width, height, resolution, maskText;  // as typed; read by FinishRunOptions
  bool resample = false;
  std::optional<protocol::ResizeSpec> resize;
  int32_t mask = protocol::kMaskNone;
  bool merge = false;
  std::string batchFile;
  std::string recordFile;
  BatchOptions files;
  bool dialog = false;  // the user picks and confirms in Varnex's main dialog
};

// Whether windows can be opened at all; without, a dialog run fails at once.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') return true;
  return false;
}

// "1200" or "1200px" are pixels; "5in", "360pt", "12.7cm", "127mm" are distances.
// Stores into pixels or points.
void ParseSize(const std::string& option, const std::string& text, int32_t& pixels, double& points) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const std::string unit = end != nullptr ? end : "";
  if (end == text.c_str() || !(value > 0) || !std::isfinite(value))
    throw HostFailure(kParamErr, option + ": '" + text + "' is not a positive size");
  if (unit.empty() || unit == "px") {
    if (value != std::floor(value) || value > 300000)
      throw HostFailure(kParamErr, option + ": '" + text + "' is not a whole number of pixels up to 300000");
    pixels = static_cast<int32_t>(value);
    return;
  }
  double perUnit = 0;  // points per unit
  if (unit == "pt") perUnit = 1;
  else if (unit == "in") perUnit = 72;
  else if (unit == "cm") perUnit = 72 / 2.54;
  else if (unit == "mm") perUnit = 72 / 25.4;
  else throw HostFailure(kParamErr, option + ": unknown unit '" + unit + "' (px, pt, in, cm or mm)");
  points = value * perUnit;
}

protocol::ResizeSpec& Resize(RunOptions& o) {
  if (!o.resize) o.resize = protocol::ResizeSpec{};
  return *o.resize;
}

void DeclareRunOptions(CLI::App& command, RunOptions& o) {
  const char* const effect = "Effect";
  command.add_option("--module", o.module, "the module that holds the effect (see 'tessela list IMAGE')")
      ->type_name("NAME")
      ->group(effect);
  command.add_option("--effect-set", o.set, "the effect's set in the module")->type_name("SET")->group(effect);
  command.add_option("--effect", o.effect, "the effect")->type_name("EFFECT")->group(effect);
  command.add_option("--batch", o.batchFile, "apply the effects a batch-set file lists instead of one")
      ->type_name("FILE.tss")
      ->group(effect);
  command.add_flag("--dialog", o.dialog,
                   "pick the effect in Varnex's dialog (OK saves, Cancel writes nothing and exits 1); "
                   "--module, --effect-set and --effect preselect one")
      ->group(effect);
  const char* const size = "Size and result";
  command.add_option("--width", o.width, "the result's width: pixels (1200, 1200px) or a distance (5in, 12.7cm)")
      ->type_name("W")
      ->group(size);
  command.add_option("--height", o.height, "the result's height, as --width")->type_name("H")->group(size);
  command.add_option("--resolution", o.resolution, "the result's resolution in pixels per inch")
      ->type_name("PPI")
      ->group(size);
  command.add_flag("--resample", o.resample, "resample to the new size instead of keeping the pixels")->group(size);
  command.add_option("--mask", o.maskText, "add a mask that shows or hides the effect")
      ->type_name("MODE")
      ->check(CLI::IsMember({"show", "hide"}))
      ->group(size);
  command.add_flag("--merge", o.merge, "merge the results into one layer")->group(size);
  command.add_option("--record", o.recordFile, "also write what ran as an action file for 'tessela replay'")
      ->type_name("FILE")
      ->group(size);
  AddHostOptions(command, o.host, "is now --effect-set SET for the effect's set (host settings: --setting KEY=VALUE)");
  AddBatchOptions(command, o.files);
}

// Reads the sizes and checks the options that go together; throws HostFailure.
void FinishRunOptions(RunOptions& o) {
  if (!o.width.empty()) ParseSize("--width", o.width, Resize(o).pixelWidth, Resize(o).width);
  if (!o.height.empty()) ParseSize("--height", o.height, Resize(o).pixelHeight, Resize(o).height);
  if (!o.resolution.empty()) {
    char* end = nullptr;
    const double r = std::strtod(o.resolution.c_str(), &end);
    if (end == o.resolution.c_str() || *end != '\0' || !(r > 0) || r > 30000)
      throw HostFailure(kParamErr, "--resolution: '" + o.resolution + "' is not a resolution in pixels per inch");
    Resize(o).resolution = r;
  }
  if (o.maskText == "show") o.mask = protocol::kMaskReveal;
  else if (o.maskText == "hide") o.mask = protocol::kMaskHide;
  if (o.resample) Resize(o).resample = true;
  if (!o.recordFile.empty()) {
    o.files.singleOnly = "--record";
    for (const std::string& input : o.files.inputs) RefuseReplacingInput(input, o.recordFile, false, "record");
    if (!o.files.output.empty() && hostapp::SameFile(o.files.output, o.recordFile))
      throw HostFailure(kParamErr, "the record would replace the output \"" + o.files.output + "\"");
  }
  if (o.dialog) {
    o.files.singleOnly = "--dialog";
    if (!o.batchFile.empty() || !o.recordFile.empty() || o.resize || o.merge || o.mask != protocol::kMaskNone)
      throw HostFailure(kParamErr, "--dialog takes sizes, masks, batches and merging from the dialog; give only "
                                   "--module, --effect-set and --effect to preselect an effect");
    const int named = !o.module.empty() + !o.set.empty() + !o.effect.empty();
    if (named != 0 && named != 3)
      throw HostFailure(kParamErr, "--dialog preselects an effect only with all of --module, --effect-set and --effect");
    if (!HasDisplay())
      throw HostFailure(kParamErr, "--dialog needs a display, and none is set (DISPLAY or WAYLAND_DISPLAY)");
  } else if (o.batchFile.empty()) {
    if (o.module.empty() || o.set.empty() || o.effect.empty())
      throw HostFailure(kParamErr,
                        "name the effect with --module, --effect-set and --effect, or give --batch FILE.tss");
  } else if (!o.module.empty() || !o.set.empty() || !o.effect.empty() || o.resize) {
    throw HostFailure(kParamErr, "--batch takes its effects and sizes from the file; drop --module, --effect-set, "
                                 "--effect and the size options");
  }
}

std::vector<protocol::TesselaAction> BatchItems(const RunOptions& o) {
  std::vector<protocol::TesselaAction> items;
  if (o.dialog && o.module.empty()) return items;  // the dialog starts from the stored selection
  if (!o.batchFile.empty()) {
    protocol::ParseBatchSetText(hostapp::ReadRegularText(o.batchFile, hostapp::kMaxScriptFileBytes,
                                                       "Read the batch-set file"),
                              items);
    if (items.empty()) throw HostFailure(kParamErr, o.batchFile + " holds no effect");
    return items;
  }
  protocol::TesselaAction item;
  item.module = o.module;
  item.set = o.set;
  item.effect = o.effect;
  item.resize = o.resize;
  // Without merging the mask goes on the layer the effect worked on; merged results
  // get theirs on the result layer.
  if (!o.merge) item.maskMode = o.mask;
  items.push_back(std::move(item));
  return items;
}

// The run's parameters as Varnex reads them from a script or a recorded step.
Descriptor RunParameters(const std::vector<protocol::TesselaAction>& items, bool merge, int32_t mask) {
  List list;
  for (const protocol::TesselaAction& item : items) {
    Descriptor d;
    d.Put(protocol::kParamModule, Value::String(item.module));
    d.Put(protocol::kParamSet, Value::String(item.set));
    d.Put(protocol::kParamEffect, Value::String(item.effect));
    if (item.resize) {
      const protocol::ResizeSpec& r = *item.resize;
      if (r.pixelWidth != 0) d.Put(protocol::kParamWidth, Value::UnitFloat(protocol::kParamUnitPixels, r.pixelWidth));
      if (r.pixelHeight != 0)
        d.Put(protocol::kParamHeight, Value::UnitFloat(protocol::kParamUnitPixels, r.pixelHeight));
      if (r.width != 0) d.Put(protocol::kParamWidth, Value::UnitFloat(protocol::kParamUnitDistance, r.width));
      if (r.height != 0) d.Put(protocol::kParamHeight, Value::UnitFloat(protocol::kParamUnitDistance, r.height));
      if (r.resolution != 0) d.Put(protocol::kParamResolution, Value::Float(r.resolution));
      if (r.resample) d.Put(protocol::kParamResample, Value::Boolean(true));
    }
    if (item.maskMode > 0) {
      d.Put(protocol::kParamCreateMask, Value::Boolean(true));
      d.Put(protocol::kParamHideEffect, Value::Boolean(item.maskMode == protocol::kMaskHide));
    }
    list.Append(Value::Object(protocol::kParamItemClass, std::move(d)));
  }
  Descriptor p;
  p.Put(protocol::kParamItems, Value::ListOf(std::move(list)));
  p.Put(protocol::kParamMergeResults, Value::Boolean(merge));
  if (merge) {
    p.Put(protocol::kParamCreateMask, Value::Boolean(mask != protocol::kMaskNone));
    if (mask != protocol::kMaskNone) p.Put(protocol::kParamHideEffect, Value::Boolean(mask == protocol::kMaskHide));
  }
  return p;
}

bool IsModulePlugin(const hostapp::LoadedPlugin& plugin) {
  return plugin.isAutomation() && plugin.info.category.rfind("CV ", 0) == 0;
}

// The menu entry of the named module; any installed module otherwise, since every
// module's Varnex run sees the effects of all of them.
hostapp::LoadedPlugin& ModuleEntry(Host& host, const std::string& module) {
  hostapp::LoadedPlugin* plugin = host.plugins().FindByName(module);
  if (plugin != nullptr && IsModulePlugin(*plugin)) return *plugin;
  for (const auto& p : host.plugins().plugins())
    if (IsModulePlugin(*p)) return *p;
  throw HostFailure(kParamErr, "no Tessela module is installed (plug-in folder without module plug-ins)");
}

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "\"" : ", \"") + n + "\"";
  return text.empty() ? "none" : text;
}

template <typename Item>
const Item* Named(const std::vector<Item>& items, const std::string& name) {
  for (const Item& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

template <typename Item>
std::string NamesOf(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const Item& item : items) names.push_back(item.name);
  return Names(names);
}

// Says which of the item's names the catalogue (as Varnex answers it for the
// document) lacks.
std::string Diagnose(Host& host, const std::vector<protocol::TesselaAction>& items) {
  const Catalogue catalogue = AskCatalogue(host);
  for (const protocol::TesselaAction& item : items) {
    const CatalogueModule* module = Named(catalogue, item.module);
    if (module == nullptr)
      return "no module \"" + item.module + "\" for this image (modules: " + NamesOf(catalogue) + ")";
    const CatalogueSet* set = Named(module->sets, item.set);
    if (set == nullptr)
      return "module \"" + item.module + "\" has no set \"" + item.set + "\" for this image (sets: " +
             NamesOf(module->sets) + ")";
    if (Named(set->effects, item.effect) != nullptr) continue;
    return "set \"" + item.set + "\" of module \"" + item.module + "\" has no effect \"" + item.effect +
           "\" for this image (effects: " + NamesOf(set->effects) + ")";
  }
  return {};
}

std::string ItemText(const std::vector<protocol::TesselaAction>& items) {
  if (items.empty()) return "the dialog's choice";
  if (items.size() != 1) return std::to_string(items.size()) + " effects";
  return items[0].module + "/" + items[0].set + "/" + items[0].effect;
}

// Plays the run on one file and saves it (with the record, when asked).
void RunOneFile(Host& host, const RunOptions& o, const std::vector<protocol::TesselaAction>& items,
                const FileJob& job) {
  hostapp::Document& document = OpenInput(host, job.input);
  const uint32_t documentID = document.id();

  hostapp::LoadedPlugin& entry = ModuleEntry(host, items.empty() ? std::string() : items.front().module);
  const Descriptor parameters = RunParameters(items, o.merge, o.mask);
  host.SetRecording(!o.recordFile.empty());
  Descriptor result;
  std::vector<std::string> pluginLog;
  const SPErr code =
      PlayKeepingLog(host, hostapp::StringIDToTypeID(entry.info.scope), items.empty() ? nullptr : &parameters,
                     o.dialog ? kDialogDisplay : kDialogSilent, result, pluginLog);
  host.SetRecording(false);
  if (o.dialog && code == kUserCanceled)
    throw HostFailure(code, "cancelled in the dialog; " + job.output + " was not written");
  // A Stop step in an effect ends the run there, as in play and replay: what the
  // steps before it made is the result.
  const bool stopped = ReportedStop("run", code, ItemText(items), ResultMessage(result), job.output);
  if (code != 0 && !stopped) {
    // The most telling reason: the missing name, else the plug-in's own account.
    std::string why = code == kErrParm ? Diagnose(host, items) : std::string();
    if (why.empty()) why = LogReason(pluginLog);
    if (why.empty()) why = ResultMessage(result);
    throw HostFailure(code, ItemText(items) + " failed with " + CodeText(code) + (why.empty() ? "" : ": ") + why +
                                "; " + job.output + " was not written");
  }
  // The lines of a stopped run are the plug-in's account of a failure that was none.
  if (!stopped) PrintPluginLog("run", pluginLog);
  hostapp::Document* done = host.documents().FindById(documentID);
  // Merging, the effects work on a merged copy, which a stop leaves open and active
  // before anything is merged back: that copy is the result so far.
  if (stopped && o.merge && host.documents().Active() != nullptr) done = host.documents().Active();
  if (done == nullptr) throw HostFailure(kParamErr, "the run closed the image");
  // Both files are written in full before either appears, so a failure leaves
  // neither behind. A stopped run recorded nothing that could be replayed.
  std::optional<hostapp::TemporaryFile> record;
  if (stopped && !o.recordFile.empty())
    std::fprintf(stderr, "tessela run: the run stopped early; %s was not written\n", o.recordFile.c_str());
  if (!o.recordFile.empty() && !stopped) {
    ActionFileContent content;
    content.setName = "Tessela";
    content.effects.push_back(EffectFromRecordedSteps(host, ItemText(items), host.RecordedSteps()));
    record.emplace(StageFileBytes(o.recordFile, EncodeActionFile(content)));
  }
  hostapp::TemporaryFile image = StageOutput(host, *done, job.output, o.files.save);
  image.Commit();
  if (record) {
    try {
      record->Commit();
    } catch (const HostFailure&) {
      std::remove(job.output.c_str());
      throw;
    }
  }
}

CommandRunner DeclareRun(CLI::App& command) {
  auto o = std::make_shared<RunOptions>();
  DeclareRunOptions(command, *o);
  return [o, &command]() -> int {
    try {
      FinishRunOptions(*o);
    } catch (const HostFailure& e) {
      return UsageError(command, e.what());
    }
    std::vector<protocol::TesselaAction> items;
    try {
      items = BatchItems(*o);
    } catch (const HostFailure& e) {
      std::fprintf(stderr, "tessela run: %s\n", e.what());
      return 1;
    }
    return RunBatch("run", o->files, o->host,
                    [&](Host& host, const FileJob& job) { RunOneFile(host, *o, items, job); });
  };
}

const char* const kRunExamples =
    "  tessela run --module \"Tessela Core 2\" --effect-set Basic --effect Soften \\\n"
    "      photo.jpg -o soft.jpg\n"
    "      softens one photograph\n"
    "  tessela run --module \"Tessela Core 2\" --effect-set Basic --effect Soften \\\n"
    "      --width 1200 -r photos -o out/\n"
    "      every image below photos/, 1200 pixels wide, into out/ (same folders)\n"
    "  tessela run --batch looks.tss --merge --mask show 'shots/*.png' \\\n"
    "      -o 'out/{name}-look.{ext}'\n"
    "      the effects of a batch-set file, merged, with a mask, named by a template\n"
    "  tessela run --module \"Tessela Core 2\" --effect-set Basic --effect Soften \\\n"
    "      --record soft.atn in.png -o out.png\n"
    "      also writes what ran as an action file for 'tessela replay'\n"
    "  tessela run --dialog in.png -o out.png\n"
    "      picks the effect in Varnex's dialog\n"
    "\n"
    "exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage error";

const bool registered = RegisterCliCommand(
    {"run", "apply a module's effect (or a batch-set file) to images, without the dialog or with it",
     "Applies a module's effect, or the effects a batch-set file lists, to images without Varnex's dialog, "
     "or lets the user pick it in the dialog with --dialog. Sizes are in pixels unless a unit (px, pt, in, cm, "
     "mm) follows. --record and --dialog go with one input.",
     kRunExamples, &DeclareRun});

}  // namespace
}  // namespace tessela::cli
