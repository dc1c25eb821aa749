/*
 * Builds what the engine tests run on: a live host with an entry scope, documents with known
 * pixels, a log trap and module records held in memory. A set starts as text and is compiled to
 * binary, then is either parsed straight into an ActionFile or packed into a block that a module
 * entry points to. Entries are gathered first, and Record then completes the record and attaches
 * the run context for loading. The record holds raw pointers into its TestModule, which must
 * therefore stay alive while the record is read. The name helpers turn results into string lists
 * for comparison.
 */
#include "engine_fixture.h"

#include <cstring>
#include <sstream>

#include "block_pack.h"
#include "set_text.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/protocol/module_stream.h"

namespace enginetest {

using namespace varnex;

hostapp::Document& NewDocument(hostapp::Host& host, const DocumentSpec& spec) {
  hostapp::DocState state;
  state.width = spec.width;
  state.height = spec.height;
  state.resolution = spec.resolution;
  state.mode = spec.mode;
  state.depth = spec.depth;
  hostapp::DocumentSet& documents = host.documents();
  const uint32_t id = documents.NewDocumentId();
  hostapp::Layer layer = hostapp::MakeLayer(state, 1, spec.background ? "Background" : "Layer 1", spec.background);
  hostapp::Raster& pixels = hostapp::Unshare(layer.pixels);
  const uint32_t max = hostapp::Raster::MaxValue(spec.depth);
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      for (int c = 0; c < pixels.channels(); ++c) {
        // Without a background the last channel holds transparency and gets the maximum
        // everywhere, so the gradient runs through the colour channels alone.
        const bool transparency = !spec.background && c == pixels.channels() - 1;
        // The pattern runs from 0 to 255 and is scaled to the depth's maximum. With a maximum of
        // 255, x = 10, y = 5, c = 1 gives 70 + 15 + 40 = 125, stored as 125.
        pixels.set(x, y, c, transparency ? max : (max * static_cast<uint32_t>((x * 7 + y * 3 + c * 40) % 256)) / 255);
      }
  state.layers.push_back(std::move(layer));
  state.targetLayer = 0;
  auto document = std::make_unique<hostapp::Document>(id, std::move(state), "New");
  document->setTitle("Test " + std::to_string(id));
  document->ReserveIds(2);
  return documents.Add(std::move(document));
}

// The scope takes the host's basic suite, so the host has to be built first. The member order in
// the class guarantees that, not the order of this list.
HostTest::HostTest(hostapp::HostSettings settings)
    : host_(std::make_unique<hostapp::Host>(std::move(settings))),
      scope_(std::make_unique<tessela::frame::EntryScope>(host_->basicSuite(), nullptr)) {
  host_->log = [](const std::string&) {};
}

// The scope was opened on the host's suite, so it goes before the host. Members of derived
// fixtures, such as context_, are already destroyed by then.
HostTest::~HostTest() {
  scope_.reset();
  host_.reset();
}

void HostTest::LoadPlugins() { host_->plugins().LoadFolder(TESSELA_PLUGIN_DIR); }

// Log target and verbose flag are global to wxLog, so both old values are saved here and put back
// by the destructor. Captures that overlap must end in reverse order, or an ended one would become
// the target again.
LogCapture::LogCapture(bool verbose) : previous_(wxLog::SetActiveTarget(this)), verbose_(wxLog::GetVerbose()) {
  wxLog::SetVerbose(verbose);
}

LogCapture::~LogCapture() {
  wxLog::SetActiveTarget(previous_);
  wxLog::SetVerbose(verbose_);
}

// Compares whole messages of any level; a part of a line does not count.
bool LogCapture::Has(const std::string& line) const {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Overriding this level of wxLog receives the bare message, before a time stamp or level prefix is
// added, so tests can compare exact text. Errors go into both lists.
void LogCapture::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) {
  const std::string text = message.ToStdString();
  lines.push_back(text);
  if (level == wxLOG_Error) errors.push_back(text);
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> CompileSet(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  // EXPECT does not end the test: after a bad text the caller goes on with whatever out holds.
  EXPECT_TRUE(tessela::settext::CompileSetText(text, out, error)) << error << "\n" << text;
  return out;
}

std::unique_ptr<ActionFile> ParseSet(const std::string& text) {
  // The file object is returned even when parsing fails, so callers get a non-null pointer and the
  // failure shows up as a test failure.
  auto file = std::make_unique<ActionFile>();
  std::string error;
  EXPECT_TRUE(tessela::settext::ParseSetFile(CompileSet(text), *file, error)) << error;
  return file;
}

std::vector<std::string> LayerNames(const hostapp::Document& document) {
  std::vector<std::string> names;
  for (const hostapp::Layer& layer : document.state().layers) names.push_back(layer.name);
  return names;
}

// Names go between the quotes unescaped, so they must not contain a double quote themselves.
std::string BlurSet(const std::string& setName, const std::vector<std::string>& effects, double radius) {
  std::ostringstream text;
  text << "set \"" << setName << "\" {\n";
  for (const std::string& effect : effects) {
    text << "  effect \"" << effect << "\" {\n"
         << "    command \"gaussianBlur\" {\n"
         << "      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' " << radius << " }\n"
         << "    }\n"
         << "  }\n";
  }
  text << "}\n";
  return text.str();
}

namespace {
std::vector<uint8_t> Lines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its newline too, and an empty list gives an empty text.
  for (const std::string& line : lines) text += line + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}
}  // namespace

TestModule::TestModule(int32_t kind, std::vector<std::string> identity, std::vector<std::string> descriptionLines) {
  // Only the identity has a filler; an empty list of description lines stays empty and yields no
  // descriptions.
  if (identity.empty()) {
    for (int i = 0; i < 12; ++i) identity.push_back("identity line " + std::to_string(i));
  }
  record_.kind = kind;
  record_.identity = Keep(tessela::settext::PackBlock(Lines(identity), kIdentityStart));
  record_.descriptions = Keep(tessela::settext::PackBlock(Lines(descriptionLines), kDescriptionStart));
}

// Appending to a deque leaves existing elements where they are, so the returned pointer stays
// valid for the life of the module however many blocks follow.
const uint8_t* TestModule::Keep(std::vector<uint8_t> block) {
  blocks_.push_back(std::move(block));
  return blocks_.back().data();
}

TestModule& TestModule::Entry(const std::string& name, int32_t flags, std::vector<std::string> tokens,
                              const std::vector<std::string>& setTexts) {
  ModuleEntry entry{};
  // The entry was zeroed above and at most kModuleNameSize - 1 bytes are copied, so the name is
  // terminated even when a long one is cut.
  std::strncpy(entry.name, name.c_str(), kModuleNameSize - 1);
  entry.flags = flags;
  std::vector<const uint8_t*> sets;
  for (const std::string& text : setTexts) sets.push_back(Keep(tessela::settext::PackBlock(CompileSet(text), kSetStart)));
  // The list moves into the deque before its address is taken; a pointer into the local vector's
  // own storage owner would not survive later changes made through setLists_.
  setLists_.push_back(std::move(sets));
  entry.sets = setLists_.back().data();
  entry.setCount = static_cast<int32_t>(setLists_.back().size());
  tokenTexts_.push_back(std::move(tokens));
  std::vector<const char*> raw;
  // The C strings are taken from the stored texts, not from the parameter, which ends with this
  // call.
  for (const std::string& t : tokenTexts_.back()) raw.push_back(t.c_str());
  tokenLists_.push_back(std::move(raw));
  entry.tokens = tokenLists_.back().data();
  entry.tokenCount = static_cast<int32_t>(tokenLists_.back().size());
  entries_.push_back(entry);
  return *this;
}

TestModule& TestModule::EntryWithBrokenSet(const std::string& name, int32_t flags, const std::string& goodSetText) {
  Entry(name, flags, {"1"}, {goodSetText});
  // A second set block holding version 15 instead of 16 is refused as a whole.
  std::vector<uint8_t> broken = CompileSet(goodSetText);
  broken[3] = 15;
  // The refused block goes in front, so the loader has to get past it to reach the good set.
  // Inserting may move the list's storage, which is why pointer and count are set again below.
  setLists_.back().insert(setLists_.back().begin(), Keep(tessela::settext::PackBlock(broken, kSetStart)));
  entries_.back().sets = setLists_.back().data();
  entries_.back().setCount = static_cast<int32_t>(setLists_.back().size());
  return *this;
}

ModuleRecord* TestModule::Record(RunContext& context) {
  // The entry table is a vector that may move while it grows, so its address is taken here. After
  // further Entry calls Record has to be called again, and each call replaces the context of the
  // one shared record.
  record_.entries = entries_.data();
  record_.entryCount = static_cast<int32_t>(entries_.size());
  record_.callbackData = &context;
  return &record_;
}

std::unique_ptr<RunContext> NewContext() {
  auto context = std::make_unique<RunContext>();
  context->catalogue = std::make_shared<ModuleCatalogue>();
  return context;
}

std::vector<std::string> ModuleNames(const ModuleCatalogue& catalogue) {
  std::vector<std::string> names;
  for (const ActionModule* m : catalogue.modules) names.push_back(m->name);
  return names;
}

std::vector<std::string> SetNames(const ActionModule& module) {
  std::vector<std::string> names;
  for (const ActionFile* s : module.sets) names.push_back(s->name);
  return names;
}

std::vector<std::string> EffectNames(const ActionFile& set) {
  std::vector<std::string> names;
  for (const ActionSet* e : set.effects) names.push_back(e->name);
  return names;
}

}  // namespace enginetest
