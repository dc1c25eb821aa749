// tessela run: starts a module's menu entry without its dialog, with the effect (or
// the batch-set file) given on the command line as the run's parameters, and saves
// the result. What ran can be recorded as an action file for `tessela replay`.
#include "run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

namespace {

std::string OptionValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw HostFailure(kParamErr, args[i] + " needs a value");
  return args[++i];
}

}  // namespace

hostapp::Document& OpenInput(Host& host, const std::string& path) {
  return hostapp::OpenDocumentFile(host.documents(), path);
}

void SaveOutput(const hostapp::Document& document, const std::string& path) {
  hostapp::WriteImageFile(path, document.state(), document.exif(), hostapp::SaveOptions{});
}

std::string CodeText(SPErr code) {
  const auto u = static_cast<uint32_t>(code);
  bool printable = true;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>(u >> shift);
    if (c < 0x20 || c > 0x7E) printable = false;
  }
  if (printable) return "'" + hostapp::FourCCText(code) + "'";
  return std::to_string(code);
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
  std::vector<std::string> hostArgs;
  std::string module, set, effect;
  std::optional<protocol::ResizeSpec> resize;
  int32_t mask = protocol::kMaskNone;
  bool merge = false;
  std::string batchFile;
  std::string recordFile;
  BatchOptions files;
  bool dialog = false;  // the user picks and confirms in Varnex's main dialog
};

// The options of run that take a value, so that a value is never read as a file
// option.
const std::vector<std::string> kRunValueOptions = {"--module", "--effect-set", "--effect", "--width",
                                                   "--height", "--resolution", "--mask", "--batch",
                                                   "--record", "--config",     "--setting", "--host-version",
                                                   "--host-name", "--plugins"};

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

RunOptions ParseRunOptions(std::vector<std::string> args) {
  RunOptions o;
  TakeBatchOptions(args, kRunValueOptions, o.files);
  bool resample = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--module") o.module = OptionValue(args, i);
    else if (a == "--effect-set") o.set = OptionValue(args, i);
    else if (a == "--set")
      throw HostFailure(kParamErr,
                        "--set is now --effect-set SET for the effect's set (host settings: --setting KEY=VALUE)");
    else if (a == "--effect") o.effect = OptionValue(args, i);
    else if (a == "--width") ParseSize(a, OptionValue(args, i), Resize(o).pixelWidth, Resize(o).width);
    else if (a == "--height") ParseSize(a, OptionValue(args, i), Resize(o).pixelHeight, Resize(o).height);
    else if (a == "--resolution") {
      const std::string text = OptionValue(args, i);
      char* end = nullptr;
      const double r = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(r > 0) || r > 30000)
        throw HostFailure(kParamErr, "--resolution: '" + text + "' is not a resolution in pixels per inch");
      Resize(o).resolution = r;
    } else if (a == "--resample") resample = true;
    else if (a == "--mask") {
      const std::string mode = OptionValue(args, i);
      if (mode == "show") o.mask = protocol::kMaskReveal;
      else if (mode == "hide") o.mask = protocol::kMaskHide;
      else throw HostFailure(kParamErr, "--mask: '" + mode + "' (show or hide)");
    } else if (a == "--merge") o.merge = true;
    else if (a == "--batch") o.batchFile = OptionValue(args, i);
    else if (a == "--record") o.recordFile = OptionValue(args, i);
    else if (a == "--dialog") o.dialog = true;
    else o.hostArgs.push_back(a);
  }
  std::string error;
  if (!TakeHostOptions(o.hostArgs, o.host, error)) throw HostFailure(kParamErr, error);
  for (const std::string& a : o.hostArgs) {
    if (!a.empty() && a[0] == '-') throw HostFailure(kParamErr, "unknown option " + a + " (try 'tessela help')");
    o.files.inputs.push_back(a);
  }
  if (resample) Resize(o).resample = true;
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
  return o;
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
  const SPErr code = host.Play(hostapp::StringIDToTypeID(entry.info.scope), items.empty() ? nullptr : &parameters,
                               o.dialog ? kDialogDisplay : kDialogSilent, result);
  host.SetRecording(false);
  if (o.dialog && code == kUserCanceled)
    throw HostFailure(code, "cancelled in the dialog; " + job.output + " was not written");
  if (code != 0) {
    std::string why = ResultMessage(result);
    if (code == kErrParm) {
      const std::string missing = Diagnose(host, items);
      if (!missing.empty()) why = missing;
    }
    throw HostFailure(code, ItemText(items) + " failed with " + CodeText(code) + (why.empty() ? "" : ": ") + why +
                                "; " + job.output + " was not written");
  }
  hostapp::Document* done = host.documents().FindById(documentID);
  if (done == nullptr) throw HostFailure(kParamErr, "the run closed the image");
  // Both files are written in full before either appears, so a failure leaves
  // neither behind.
  std::optional<hostapp::TemporaryFile> record;
  if (!o.recordFile.empty()) {
    ActionFileContent content;
    content.setName = "Tessela";
    content.effects.push_back(EffectFromRecordedSteps(host, ItemText(items), host.RecordedSteps()));
    record.emplace(StageFileBytes(o.recordFile, EncodeActionFile(content)));
  }
  hostapp::TemporaryFile image = hostapp::WriteImageTemporary(job.output, done->state(), done->exif(), {});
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

int Run(const std::vector<std::string>& args) {
  RunOptions o;
  try {
    o = ParseRunOptions(args);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela run: %s\n", e.what());
    return 2;
  }
  std::vector<protocol::TesselaAction> items;
  try {
    items = BatchItems(o);
  } catch (const HostFailure& e) {
    std::fprintf(stderr, "tessela run: %s\n", e.what());
    return 1;
  }
  return RunBatch("run", o.files, o.host,
                  [&](Host& host, const FileJob& job) { RunOneFile(host, o, items, job); });
}

const bool registered = RegisterCliCommand(
    {"run",
     "--module NAME --effect-set SET --effect EFFECT [--width W] [--height H] [--resolution PPI] [--resample] "
     "[--mask show|hide] [--merge] [--record FILE] [FILE OPTIONS] IN... -o OUT  |  --batch FILE.tss "
     "[--merge] [--mask show|hide] [--record FILE] [FILE OPTIONS] IN... -o OUT",
     "apply a module's effect (or a batch-set file) to images without the dialog, or pick it in Varnex's "
     "dialog with --dialog (OK saves, Cancel writes nothing and exits 1); sizes in px (default), pt, in, cm or mm; "
     "--record and --dialog go with one input",
     &Run});

}  // namespace
}  // namespace tessela::cli
