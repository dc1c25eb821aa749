/*
 * Builds the catalogue of modules, their sets and the effects in them, and finds effects in it by
 * name. A load clears the catalogue, reads the calling module's record first and then asks the
 * other modules for theirs, which arrive through the callback LoadModuleRecord. Each record adds
 * its entries and then its descriptions. Every load makes new effect objects, so batches have to
 * be resolved again after one.
 */
#include "modules/catalogue.h"

#include <regex.h>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "engine/run_context.h"
#include "engine/run_log.h"
#include "engine/shared_names.h"
#include "modules/module_data.h"
#include "tessela/frame.h"
#include "tessela/protocol/action_parser.h"
#include "tessela/protocol/module_stream.h"

namespace varnex {

// Compares the name exactly, case included, and returns the first match. The list keeps the set;
// callers only borrow the pointer. FindModule works the same way one level up.
ActionFile* ActionModule::FindSet(const std::string& setName) const {
  for (ActionFile* file : sets)
    if (file != nullptr && file->name == setName) return file;
  return nullptr;
}

ActionModule* ModuleCatalogue::FindModule(const std::string& moduleName) const {
  for (ActionModule* module : modules)
    if (module != nullptr && module->name == moduleName) return module;
  return nullptr;
}

// Effects point into the strings held by descriptions, so the two lists have to be cleared
// together. The caller's record and the last size are kept: LoadAll needs the former and
// ReloadForSize compares with the latter.
void ModuleCatalogue::Clear() {
  modules.Clear(true, true);
  descriptions.Clear(true, true);
}

// The size mode is a small number packed into the flags, so it is masked first and then shifted
// down. The background bit is inverted: when it is set, the effect needs no background.
void ApplyEntryFlags(ActionSet& effect, int32_t flags) {
  effect.previewFit = (flags & kEntryPreviewFit) != 0;
  effect.previewZoom = (flags & kEntryPreviewZoom) != 0;
  effect.sizeMode = (flags & kEntrySizeModeMask) >> kEntrySizeModeShift;
  effect.needsBackground = (flags & kEntryNoBackground) == 0;
  effect.targetTopLayer = (flags & kEntryTargetTopLayer) != 0;
}

namespace {

std::vector<std::string> ReadLines(const uint8_t* block, uint8_t startingValue) {
  std::vector<std::string> lines;
  if (block == nullptr) return lines;
  ModuleStream stream;
  // A null block or one that can't be opened gives no lines, which callers treat the same as a
  // block without content.
  if (!stream.Open(block, startingValue)) return lines;
  while (std::optional<std::string> line = stream.ReadLine()) lines.push_back(std::move(*line));
  stream.Close();
  return lines;
}

std::string LineOr(const std::vector<std::string>& lines, size_t index) {
  return index < lines.size() ? lines[index] : std::string();
}

std::string EntryName(const ModuleEntry& entry) {
  // The name field has a fixed size and may fill it without a terminator, so the length is bounded
  // by the size of the field.
  return std::string(entry.name, strnlen(entry.name, kModuleNameSize));
}

// Inserted right after the last module whose kind is not above the new one, so the
// list stays sorted by kind and modules of a kind keep the order they were met in.
ActionModule* FindOrMakeModule(ModuleCatalogue& catalogue, const std::string& name, int32_t kind,
                               const std::vector<std::string>& identity) {
  // An existing module is returned unchanged. A later record that uses the same name adds sets to
  // it but doesn't alter its kind, help file or address.
  if (ActionModule* found = catalogue.FindModule(name)) return found;
  auto module = std::make_unique<ActionModule>();
  module->order = kind;
  module->name = name;
  module->helpFile = LineOr(identity, 10);
  module->infoAddress = LineOr(identity, 9);
  int32_t at = 0;
  // Searches from the back. With kinds 1, 1, 3 and a new module of kind 1, the 3 is passed over,
  // the match is at index 1 and the new module goes in at 2. If no kind is low enough, at stays 0
  // and the module goes to the front.
  for (int32_t i = catalogue.modules.LastIndex(); i >= 0; --i) {
    const ActionModule* m = catalogue.modules.Get(i);
    if (m != nullptr && m->order <= kind) {
      at = i + 1;
      break;
    }
  }
  ActionModule* raw = module.release();
  if (at > catalogue.modules.LastIndex()) catalogue.modules.Append(raw);
  else catalogue.modules.InsertAt(raw, at);
  return raw;
}

// A set of a name the module holds already takes the new set's effects at its end.
void AddSet(ActionModule& module, std::unique_ptr<ActionFile> file) {
  ActionFile* existing = module.FindSet(file->name);
  if (existing == nullptr) {
    module.sets.Append(file.release());
    return;
  }
  for (ActionSet* effect : file->effects)
    if (effect != nullptr) existing->effects.Append(effect);
  // The effects now belong to the existing set as well, so the new set gives up ownership before
  // it is destroyed on return; otherwise it would delete effects the module has just taken in.
  file->effects.setOwns(false);
}

void LoadEntry(ModuleCatalogue& catalogue, const ModuleRecord& record, const ModuleEntry& entry,
               const std::vector<std::string>& identity) {
  // An entry whose condition doesn't hold is skipped as a whole, before its name is logged or any
  // of its sets parsed.
  if (!EvaluateCondition(entry.tokens, entry.tokenCount)) return;
  const std::string name = EntryName(entry);
  LogVerbose("  Module: %s", name.c_str());
  for (int32_t s = 0; s < entry.setCount; ++s) {
    const uint8_t* block = entry.sets != nullptr ? entry.sets[s] : nullptr;
    if (block == nullptr) continue;
    auto file = std::make_unique<ActionFile>();
    if (!ParseActionSet(block, *file)) continue;  // an unreadable set is left out silently
    LogVerbose("    Set: %s", file->name.c_str());
    // The flags belong to the entry and must be applied before AddSet, which may merge these
    // effects into a set that came from an entry with other flags.
    for (ActionSet* effect : file->effects)
      if (effect != nullptr) ApplyEntryFlags(*effect, entry.flags);
    // Done only after a set has been parsed, so an entry without a readable set doesn't leave an
    // empty module in the catalogue.
    ActionModule* module = FindOrMakeModule(catalogue, name, record.kind, identity);
    AddSet(*module, std::move(file));
  }
}

// A compiled pattern; one that does not compile matches nothing.
class Pattern {
 public:
  explicit Pattern(const std::string& text) {
    // The search isn't anchored, so a pattern Port also matches Portrait, while ^Port$ matches
    // only the whole name. REG_NOSUB fits because only a yes or no is wanted.
    ok_ = regcomp(&regex_, text.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
  }
  ~Pattern() {
    if (ok_) regfree(&regex_);
  }
  // A copy would share the compiled expression's memory and free it a second time, so copying is
  // ruled out.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  bool Matches(const std::string& text) const {
    return ok_ && regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t regex_{};
  bool ok_ = false;
};

void ReadDescriptions(ModuleCatalogue& catalogue, const uint8_t* block) {
  const std::vector<std::string> lines = ReadLines(block, kDescriptionStart);
  // Lines come in groups of four: module, set and effect pattern, then the text. With 10 lines the
  // groups at 0 and 4 are read and the last two lines are ignored, since 8 + 4 exceeds 10.
  for (size_t g = 0; g + 4 <= lines.size(); g += 4) {
    auto text = std::make_unique<std::string>(lines[g + 3]);
    const char* description = text->c_str();
    // The catalogue keeps the string alive because effects store only a bare pointer to its
    // characters. One text can serve many effects.
    catalogue.descriptions.Append(text.release());
    const Pattern modulePattern(lines[g]);
    const Pattern setPattern(lines[g + 1]);
    const Pattern effectPattern(lines[g + 2]);
    for (ActionModule* module : catalogue.modules) {
      if (module == nullptr || !modulePattern.Matches(module->name)) continue;
      for (ActionFile* file : module->sets) {
        if (file == nullptr || !setPattern.Matches(file->name)) continue;
        // The first matching description wins, because an effect that has one is passed over. More
        // specific patterns therefore have to come before general ones.
        for (ActionSet* effect : file->effects)
          if (effect != nullptr && effect->description == nullptr && effectPattern.Matches(effect->name))
            effect->description = description;
      }
    }
  }
}

void LoadRecordInto(ModuleCatalogue& catalogue, const ModuleRecord& record) {
  const std::vector<std::string> identity = ReadLines(record.identity, kIdentityStart);
  // Entries go in before the descriptions so the patterns can find this record's effects. The
  // patterns run over the whole catalogue, so they also reach modules loaded from earlier records.
  for (int32_t e = 0; e < record.entryCount; ++e) LoadEntry(catalogue, record, record.entries[e], identity);
  ReadDescriptions(catalogue, record.descriptions);
}

// The other modules call LoadModuleRecord from inside their own call; a suite first
// acquired there would count as held by that module when it returns. The suites the
// loading uses are acquired here, in this call, instead.
void AcquireLoadingSuites() {
  tessela::frame::Descriptors();
  tessela::frame::References();
  tessela::frame::ActionControl();
  tessela::frame::Registry();
}

void LoadAll(RunContext& context) {
  ModuleCatalogue& catalogue = *context.catalogue;
  AcquireLoadingSuites();
  int32_t callerKind = kNoModuleKind;
  if (catalogue.callerRecord != nullptr) {
    // LoadModuleRecord takes its context from this field and returns without loading when it is
    // null, so it must be set before the call.
    catalogue.callerRecord->callbackData = &context;
    LoadModuleRecord(catalogue.callerRecord);
    callerKind = catalogue.callerRecord->kind;
  }
  // The name test looks at the catalogue as it stands when it is called, so it knows the modules
  // loaded so far, the caller's among them.
  RequestOtherModules(&LoadModuleRecord, &context, callerKind,
                      [&catalogue](const char* name) { return catalogue.FindModule(name) != nullptr; });
}

// Keeps the size override in force for the duration of a reload, and clears it
// however the reload ends.
class SizeOverrideScope {
 public:
  SizeOverrideScope(double width, double height, double resolution) {
    SetSizeOverride(width, height, resolution);
  }
  ~SizeOverrideScope() { SetSizeOverride(0, 0, 0); }
  SizeOverrideScope(const SizeOverrideScope&) = delete;
  SizeOverrideScope& operator=(const SizeOverrideScope&) = delete;
};

}  // namespace

// Other modules call this through a function pointer, so the exceptions handled below are logged
// and not passed on to them. What a record added before it failed stays in the catalogue.
void LoadModuleRecord(ModuleRecord* record) {
  if (record == nullptr || record->callbackData == nullptr) return;
  auto* context = static_cast<RunContext*>(record->callbackData);
  if (!context->catalogue) return;
  try {
    LoadRecordInto(*context->catalogue, *record);
  } catch (const tessela::frame::HostError& e) {
    LogError("Loading module data failed: %s", e.what());
  } catch (const std::exception& e) {
    LogError("Loading module data failed: %s", e.what());
  }
}

void LoadCatalogue(RunContext& context) {
  if (!context.catalogue) context.catalogue = std::make_shared<ModuleCatalogue>();
  ModuleCatalogue& catalogue = *context.catalogue;
  // Replaces the remembered record only when the context brings one; otherwise a catalogue that
  // already exists goes on using its earlier caller.
  if (context.callerRecord != nullptr) catalogue.callerRecord = context.callerRecord;
  catalogue.Clear();
  LoadAll(context);
  // Remembered so that ReloadForSize can skip the work when it is asked for the size the catalogue
  // was just loaded with.
  catalogue.lastWidth = DocumentWidth();
  catalogue.lastHeight = DocumentHeight();
  catalogue.lastResolution = DocumentResolution();
}

bool ReloadForSize(RunContext& context, double width, double height, double resolution) {
  if (!context.catalogue) context.catalogue = std::make_shared<ModuleCatalogue>();
  ModuleCatalogue& catalogue = *context.catalogue;
  // Three zeros stand for the current document and force a reload. After 800, 600, 72 the same
  // values return false, while 800, 600, 300 load again.
  const bool currentDocument = width == 0 && height == 0 && resolution == 0;
  if (!currentDocument && width == catalogue.lastWidth && height == catalogue.lastHeight &&
      resolution == catalogue.lastResolution)
    return false;
  {
    // The inner block ends the override as soon as loading is done, before the new size is
    // recorded.
    SizeOverrideScope scope(width, height, resolution);
    catalogue.Clear();
    LoadAll(context);
  }
  // After a load for the current document these are zeros, so the next request with an explicit
  // size differs from them and reloads.
  catalogue.lastWidth = width;
  catalogue.lastHeight = height;
  catalogue.lastResolution = resolution;
  return true;
}

// Goes down by module, set and effect name and returns null as soon as one isn't found. The effect
// still belongs to the catalogue, and the pointer is good only until the next load.
ActionSet* ResolveEffect(const ModuleCatalogue& catalogue, const std::string& module,
                         const std::string& set, const std::string& effect) {
  const ActionModule* m = catalogue.FindModule(module);
  if (m == nullptr) return nullptr;
  const ActionFile* file = m->FindSet(set);
  if (file == nullptr) return nullptr;
  for (ActionSet* e : file->effects)
    if (e != nullptr && e->name == effect) return e;
  return nullptr;
}

ActionSet* ResolveEffect(RunContext& context, const std::string& module, const std::string& set,
                         const std::string& effect) {
  return context.catalogue ? ResolveEffect(*context.catalogue, module, set, effect) : nullptr;
}

bool CatalogueIsEmpty(const RunContext& context) {
  return !context.catalogue || context.catalogue->Empty();
}

bool ResolveBatch(const ModuleCatalogue& catalogue, std::vector<TesselaAction>& batch, size_t first,
                  size_t* missing) {
  // Stops at the first item that can't be resolved. With three items, first at 1 and the last one
  // unknown, item 1 is resolved, missing becomes 2 and the result is false. On success missing
  // isn't written, and a first beyond the end counts as success.
  for (size_t i = first; i < batch.size(); ++i) {
    batch[i].resolved = ResolveEffect(catalogue, batch[i].module, batch[i].set, batch[i].effect);
    if (batch[i].resolved == nullptr) {
      if (missing != nullptr) *missing = i;
      return false;
    }
  }
  return true;
}

}  // namespace varnex
