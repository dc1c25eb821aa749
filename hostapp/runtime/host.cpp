/*
 * Runs one host: it plays events, answers property queries, and owns the documents, registry,
 * plug-ins and suite bookkeeping behind them. Play sends an event to a plug-in or a built-in
 * command, and a plug-in may play further events during its call, so the depth, the origin and a
 * nested stop are kept in the shared Internals. A per-thread pointer names the host being served;
 * scopes set and restore it, so code without a host argument finds it through CurrentHost.
 * Failures in commands and getters become a result code plus a message in the result descriptor.
 */
#include "tessela/hostapp/host.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "internals.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

// Per thread: the hosts alive, and the one inside whose call we are.
thread_local std::vector<Host*> tLiveHosts;
thread_local Host* tActiveHost = nullptr;

// Play checks this after counting itself, so 64 nested plays run and the 65th is refused.
constexpr int kMaxPlayDepth = 64;

// Drops whatever the result held before, so a failed call leaves its message and no half-filled
// values.
void SetMessage(Descriptor& result, const std::string& text) {
  result.Clear();
  result.Put(code::keyMessage, Value::String(text));
}

// Leaves a depth counter as it found it, however the call ends.
struct DepthGuard {
  // Refers to the caller's counter, which must outlive the guard.
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

}  // namespace

// Scopes nest like the calls they mark: each remembers the host that was active before it and puts
// it back, so a call into a second host ends with the first one active again. They must therefore
// end in the reverse order of their start, as locals do.
PluginCallScope::PluginCallScope(Host& host) : previous_(tActiveHost) { tActiveHost = &host; }
PluginCallScope::~PluginCallScope() { tActiveHost = previous_; }

// Inside a call the active host wins; outside one, the host constructed last on this thread and
// still alive is taken. Null means the thread has none.
Host* CurrentHostOrNull() {
  if (tActiveHost) return tActiveHost;
  return tLiveHosts.empty() ? nullptr : tLiveHosts.back();
}

// For callers that cannot go on without a host: a missing one becomes a HostFailure instead of a
// null pointer.
Host& CurrentHost() {
  Host* host = CurrentHostOrNull();
  if (!host) throw HostFailure(kBadParameter, "no host is running");
  return *host;
}

Host::Internals* ServedInternals() {
  Host* host = CurrentHostOrNull();
  return host ? &host->internals() : nullptr;
}

// An explicit build number wins; otherwise the three version parts are joined, so 3, 1 and 4 give
// "3.1.4".
std::string HostSettings::BuildNumberText() const {
  if (!buildNumber.empty()) return buildNumber;
  return std::to_string(versionMajor) + "." + std::to_string(versionMinor) + "." +
         std::to_string(versionFix);
}

Host::Host(HostSettings settings)
    : settings_(std::move(settings)),
      documents_(std::make_unique<DocumentSet>()),
      registry_(std::make_unique<DescriptorRegistry>()),
      internals_(std::make_unique<Internals>()) {
  // Set before the registry is read, because a damaged file is reported through it below.
  log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // The list is per thread, so the host has to be destroyed on the thread that constructed it;
  // elsewhere the destructor would not find this entry.
  tLiveHosts.push_back(this);
  plugins_ = std::make_unique<PluginManager>(*this);
  // An empty path turns persistence off: nothing is read here and the destructor saves nothing.
  if (!settings_.registryFile.empty()) {
    try {
      registry_->Load(settings_.registryFile);
    } catch (const HostFailure& e) {
      // Keep the damaged file for the user instead of overwriting it at exit.
      const std::string aside = settings_.registryFile + ".damaged";
      std::rename(settings_.registryFile.c_str(), aside.c_str());
      log(std::string(e.what()) + "; kept as " + aside);
    }
  }
}

Host::~Host() {
  // Saving comes first, while the host is still whole. A failure is only logged, since an
  // exception must not leave a destructor.
  if (!settings_.registryFile.empty()) {
    try {
      registry_->Save(settings_.registryFile);
    } catch (const std::exception& e) {
      if (log) log(e.what());
    }
  }
  {
    // Unloading a library can run code of its own that calls back, so this host stays the active
    // one meanwhile. The internals go last because such a call reaches its live objects through
    // them.
    ActiveHostScope active(*this);
    plugins_.reset();
    documents_.reset();
    internals_.reset();
  }
  tLiveHosts.erase(std::remove(tLiveHosts.begin(), tLiveHosts.end(), this), tLiveHosts.end());
  // The scope above has just restored the earlier value, which is this host again if it is
  // destroyed inside one of its own scopes. The pointer must not outlive the host.
  if (tActiveHost == this) tActiveHost = nullptr;
}

const SPBasicSuite* Host::basicSuite() const { return BasicSuite(); }

// Makes coming plays of an event, or Get for eventGet, fail with the code. A count of 2 fails
// twice and then removes itself, 0 withdraws the fault at once, and -1 stays until cleared. A
// second call for the same event replaces the first.
void Host::FailEvent(TypeID event, SPErr code, int count) {
  if (count == 0) {
    internals_->eventFaults.erase(event);
    return;
  }
  internals_->eventFaults[event] = {code, count};
}

// A suite fault has no count: it stays set until kNoErr is given for the same name or ClearFaults
// runs.
void Host::FailSuite(const std::string& suiteName, SPErr code) {
  if (code == kNoErr)
    internals_->suiteFaults.erase(suiteName);
  else
    internals_->suiteFaults[suiteName] = code;
}

void Host::ClearFaults() {
  internals_->eventFaults.clear();
  internals_->suiteFaults.clear();
}

// Looks the name up without inserting it, so asking about a suite never acquired gives 0 and
// leaves the map as it was.
int Host::SuiteAcquisitions(const std::string& suiteName) const {
  auto it = internals_->acquisitions.find(suiteName);
  return it == internals_->acquisitions.end() ? 0 : it->second;
}

// Sums over all suite names, so two of one suite and one of another give 3. CallAutomation
// compares this total before and after a call to report suites a plug-in kept.
int Host::OutstandingSuites() const {
  int n = 0;
  for (const auto& [name, count] : internals_->outstanding) n += count;
  return n;
}

void Host::SetRecording(bool on) { internals_->recording = on; }
bool Host::recording() const { return internals_->recording; }
const std::vector<RecordedStep>& Host::RecordedSteps() const { return internals_->recorded; }
void Host::ClearRecordedSteps() { internals_->recorded.clear(); }
void Host::SetMainWindow(intptr_t handle) { internals_->mainWindow = handle; }

// With null bytes the handle is still made, filled with size bytes of value 0. The Handle is the
// address of the record itself, which internals_ goes on owning until DisposeHandle or the end of
// the host.
Handle Host::NewHandle(const void* bytes, size_t size) {
  auto h = std::make_unique<TsHandleRec>();
  if (bytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    h->bytes.assign(p, p + size);
  } else {
    h->bytes.resize(size);
  }
  return reinterpret_cast<Handle>(internals_->handles.Add(std::move(h)));
}

// Looks the handle up by address before touching it, so a freed or foreign one gives false and
// leaves out unchanged. On success out gets a copy that later changes to the handle do not reach.
bool Host::HandleBytes(Handle handle, std::vector<uint8_t>& out) const {
  const TsHandleRec* h = internals_->handles.Find(handle);
  if (!h) return false;
  out = h->bytes;
  return true;
}

// A handle that is not in the table, null included, is ignored.
void Host::DisposeHandle(Handle handle) { internals_->handles.Free(handle); }

namespace {

// A fault injected for this event, if any (and uses it up).
bool TakeFault(Host::Internals& in, TypeID event, SPErr& code) {
  auto it = in.eventFaults.find(event);
  if (it == in.eventFaults.end()) return false;
  // The code is read first because the last use erases the entry. With a count of 1, remaining
  // drops to 0 and the entry goes; -1 skips the decrement and stays.
  code = it->second.code;
  if (it->second.remaining > 0 && --it->second.remaining == 0) in.eventFaults.erase(it);
  return true;
}

// Hands the plug-in its own copy of the arguments, calls it, and copies back whatever descriptor
// it left in params. A plug-in that leaves the descriptor alone therefore returns its arguments as
// the result.
SPErr PlayAutomationPlugin(Host& host, LoadedPlugin& plugin, const Descriptor* args,
                           int32_t dialogOption, Descriptor& result, bool& hasResult) {
  Host::Internals& in = host.internals();
  PIActionDescriptor handed = nullptr;
  if (args)
    handed = reinterpret_cast<PIActionDescriptor>(in.descriptors.Add(std::make_unique<Descriptor>(args->Clone())));
  PIActionParameters params{dialogOption, 0, handed};
  SPErr code = host.plugins().CallAutomation(plugin, "PS Photoshop", "Do It", &params);
  // The plug-in may have replaced the descriptor to hand its result back; the host
  // owns both the one it handed in and the one it got back.
  hasResult = false;
  if (params.descriptor) {
    // Only a descriptor still in the table is read; a pointer that is not there leaves hasResult
    // false.
    if (const Descriptor* back = in.descriptors.Find(params.descriptor)) {
      result = back->Clone();
      hasResult = true;
    }
    in.descriptors.Free(params.descriptor);
  }
  // If the plug-in left the descriptor in place, both pointers are equal and this second Free
  // finds nothing to erase. If it put another one there, this frees the one handed in.
  if (handed) in.descriptors.Free(handed);
  // A message of the plug-in's own is kept, and a cancel gets none.
  if (code != kNoErr && code != kUserCanceled && !result.Has(code::keyMessage)) {
    result.Put(code::keyMessage, Value::String("Could not complete the " + plugin.displayName() +
                                          " command (plug-in error " + std::to_string(code) + ")"));
    hasResult = true;
  }
  return code;
}

// The event as the user knows it: the plug-in's or the command's name.
std::string EventName(Host& host, TypeID event) {
  // Searched in the order Play uses, so the name belongs to whatever would run the event.
  if (const LoadedPlugin* plugin = host.plugins().FindByEvent(event)) return "\"" + plugin->displayName() + "\"";
  if (const CommandDef* def = FindCommand(event)) return "\"" + std::string(def->name) + "\"";
  return IDText(event);
}

SPErr RunCommand(Host& host, const CommandDef& def, const Descriptor* args, int32_t dialogOption,
                 Descriptor& result) {
  const Descriptor empty;
  const Descriptor& a = args ? *args : empty;
  try {
    // Pixel distances in points are checked at the resolution of the document acted on.
    const Document* active = host.documents().Active();
    // Without a document 72.0 is used, the resolution at which one point equals one pixel.
    ValidateArgs(def, a, active != nullptr ? active->state().resolution : 72.0);
    CommandContext context{host, a, result, dialogOption};
    def.run(context);
    return kNoErr;
  } catch (const HostFailure& e) {
    SetMessage(result, e.what());
    // A HostFailure carrying kNoErr would read as success, so it is turned into an internal error.
    return e.code() != kNoErr ? e.code() : kHostInternalError;
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise take it and lose the
    // separate memory code.
    SetMessage(result, std::string("Not enough memory to complete the ") + def.name + " command");
    return kMemFullErr;
  } catch (const std::exception& e) {
    SetMessage(result, std::string(def.name) + ": " + e.what());
    return kHostInternalError;
  }
}

}  // namespace

// Tries the event in a fixed order: refusals, an injected fault, plug-ins, then built-in commands.
// A plug-in that holds an event therefore hides a command with the same ID. The result is cleared
// before args is read, so the two must be different objects.
SPErr Host::Play(TypeID event, const Descriptor* args, int32_t dialogOption, Descriptor& result,
                 bool* hasResult, PlayOrigin origin) {
  ActiveHostScope active(*this);
  Internals& in = *internals_;
  // Taken before the guard below raises the depth. Only the outermost play sets the origin and
  // resets the stop, so plays made by a plug-in keep those of the play they belong to.
  const bool topLevel = in.playDepth == 0;
  if (topLevel) {
    in.topLevelOrigin = origin;
    in.nestedStop.reset();
  }
  DepthGuard depth(in.playDepth);
  result.Clear();
  bool given = true;
  SPErr code = kNoErr;
  // Judged by the origin of this very call, not of the outermost one, so a nested play with
  // another origin may still carry such data.
  const std::string addressKey = origin == PlayOrigin::Outside && args ? AddressKeyPath(*args) : std::string();

  if (!addressKey.empty()) {
    SetMessage(result, "The command " + EventName(*this, event) + " was refused: its descriptor holds raw data under the key " +
                           addressKey + ", an address that only a plug-in may hand to another during its own call;"
                           " it cannot come from a script, an action file or a recorded step");
    code = kBadParameter;
  } else if (in.playDepth > kMaxPlayDepth) {
    // A plug-in that plays itself without end would otherwise exhaust the stack.
    SetMessage(result, "Could not complete the command " + IDText(event) + ": events nested " +
                           std::to_string(kMaxPlayDepth) + " deep");
    code = kHostInternalError;
  } else if (TakeFault(in, event, code)) {
    SetMessage(result, "Could not complete the command " + IDText(event) +
                           " (failure injected, code " + std::to_string(code) + ")");
  } else if (LoadedPlugin* plugin = plugins_->FindByEvent(event)) {
    try {
      // May open the library of a deferred plug-in. If that fails, the plug-in loses its events
      // but stays in the manager's list, so the pointer remains usable in the handlers below.
      plugins_->RequireCode(*plugin);
      if (plugin->isFilter())
        code = RunFilterPlugin(*this, *plugin, args, dialogOption, result);
      else
        code = PlayAutomationPlugin(*this, *plugin, args, dialogOption, result, given);
    } catch (const HostFailure& e) {
      SetMessage(result, e.what());
      code = e.code() != kNoErr ? e.code() : kHostInternalError;
    } catch (const std::exception& e) {
      SetMessage(result, plugin->displayName() + ": " + e.what());
      code = kHostInternalError;
    }
  } else if (const CommandDef* def = FindCommand(event)) {
    code = RunCommand(*this, *def, args, dialogOption, result);
  } else {
    SetMessage(result, "The command " + IDText(event) + " is not available");
    code = kUnknownEvent;
  }

  // The first stop is kept and later ones are ignored. It is noted here because the plug-in in
  // between may replace both code and message before the outermost play sees them.
  if (code == kActionStopped && !topLevel && !in.nestedStop) {
    std::string message;
    result.GetString(code::keyMessage, message);
    in.nestedStop = message;
  }
  // A plug-in whose run a Stop step ended reports a failure of its own; the action
  // stopped where its author wanted, with the steps before it applied.
  if (topLevel && code != kNoErr && code != kActionStopped && in.nestedStop) {
    code = kActionStopped;
    given = true;
    result.Clear();
    SetMessage(result, *in.nestedStop);
  }
  if (hasResult) *hasResult = given;
  // Only the outermost play is recorded, and only if it succeeded: a plug-in that plays three
  // events leaves one step, not four.
  if (code == kNoErr && topLevel && in.recording) {
    // A plug-in that handed a result back is recorded with it: that is how it
    // asks to be replayed with the parameters it chose.
    RecordedStep step{event, {}, false, dialogOption};
    // For a built-in command the result does not count and the arguments are stored. An empty
    // result from a plug-in also falls back to them.
    if (given && result.Count() > 0 && plugins_->FindByEvent(event)) {
      step.descriptor = result.Clone();
      step.hasDescriptor = true;
    } else if (args) {
      step.descriptor = args->Clone();
      step.hasDescriptor = true;
    }
    in.recorded.push_back(std::move(step));
  }
  return code;
}

// Answers a property query. It is not a play, so it neither raises the depth nor gets recorded;
// the class of the object decides which getter fills the result.
SPErr Host::Get(const Reference& ref, Descriptor& result) {
  ActiveHostScope active(*this);
  result.Clear();
  SPErr code = kNoErr;
  if (TakeFault(*internals_, code::eventGet, code)) {
    SetMessage(result, "Get: failure injected (code " + std::to_string(code) + ")");
    return code;
  }
  if (ref.Empty()) {
    SetMessage(result, "Get: the reference is empty");
    return kBadParameter;
  }
  const auto& elements = ref.Elements();
  // The first element names the object unless it is a property; then the object follows it. For a
  // property of a document the class is thus read from element 1, and a property standing alone is
  // refused.
  TypeID cls = elements[0].desiredClass;
  if (elements[0].form == formProperty) {
    if (elements.size() < 2) {
      SetMessage(result, "Get: the property " + IDText(elements[0].property) + " has no object");
      return kBadParameter;
    }
    cls = elements[1].desiredClass;
  }
  PropertyGetter getter = FindGetter(cls);
  if (!getter) {
    SetMessage(result, "Get: there is no object of class " + IDText(cls));
    return kNoSuchKey;
  }
  try {
    getter(*this, ref, result);
    return kNoErr;
  } catch (const HostFailure& e) {
    // This also wipes any values the getter had written before it threw.
    SetMessage(result, e.what());
    return e.code() != kNoErr ? e.code() : kHostInternalError;
  } catch (const std::bad_alloc&) {
    SetMessage(result, "Get: not enough memory");
    return kMemFullErr;
  } catch (const std::exception& e) {
    SetMessage(result, std::string("Get: ") + e.what());
    return kHostInternalError;
  }
}

}  // namespace tessela::hostapp
