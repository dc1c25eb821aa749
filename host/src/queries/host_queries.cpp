/*
 * Asks the host application for single values of the application, the document or an indexed
 * element, and changes a few application settings. A read builds a reference, sends it with Get
 * and passes the answering descriptor to GetSingleItem, which checks the host's value type against
 * the kind of the caller's target. A key the host does not have counts as success and leaves the
 * target untouched, so the small getters set a default before they ask. Settings go the other way,
 * through SetApplicationObject. The size override is shared state that the width, height and
 * resolution getters consult before the host.
 */
#include "tessela/queries/host_queries.h"

#include "tessela/host_objects.h"
#include "tessela/codes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tessela::queries {

using tessela::frame::ActionControl;
using tessela::frame::Descriptors;
using tessela::frame::HostError;
using tessela::frame::References;

namespace {

using OwnedDescriptor = tessela::frame::DescriptorOwner;
using OwnedReference = tessela::frame::ReferenceOwner;

// Copies text into buffer, cut to capacity - 1 bytes and terminated.
void CopyCut(const char* text, char* buffer, size_t capacity) {
  // With no room even for the terminator nothing is written, so such a buffer must not be read as
  // text afterwards.
  if (buffer == nullptr || capacity == 0) return;
  size_t n = std::strlen(text);
  // For example "Hello" with capacity 4 gives n = 3 and leaves "Hel" plus the terminator.
  if (n >= capacity) n = capacity - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// Asks the host for ref and reads key of the answer (or hands over the whole
// answer when key is 0).
SPErr AskAndRead(PIActionReference ref, TypeID key, ItemTarget out, int32_t* extra) {
  // The answer is held by an owner, so the early returns below need no cleanup of their own.
  OwnedDescriptor answer;
  SPErr err = ActionControl().Get(answer.out(), ref);
  if (err != 0) return err;
  if (key == 0) {
    // A whole answer fits only a descriptor target. release() then hands it to the caller, who
    // must free it; without it the owner would free the descriptor on return.
    if (out.kind() != ItemTarget::kDescriptor) return kWrongType;
    *out.as<PIActionDescriptor>() = answer.release();
    return 0;
  }
  return GetSingleItem(answer.get(), key, out, extra);
}

// Key 0 adds no property, so the reference names the object itself and AskAndRead hands over its
// whole descriptor.
SPErr PutPropertyIfAny(PIActionReference ref, TypeID key) {
  if (key == 0) return 0;
  return References().PutProperty(ref, code::classProperty, key);
}

// Reads one key of an object property of the application, e.g. the major version
// inside 'HstV' or a preference inside "interfacePrefs".
SPErr GetApplicationObjectItem(TypeID property, TypeID key, ItemTarget out, int32_t* extra) {
  OwnedDescriptor object;
  // Not used afterwards, but GetSingleItem refuses an object value when it has nowhere to put the
  // class.
  int32_t cls = 0;
  SPErr err = GetInfo(code::classApplication, property, object.out(), &cls);
  if (err != 0) return err;
  if (!object) return kErrParm;  // the application has no such property
  return GetSingleItem(object.get(), key, out, extra);
}

// Plays 'setd' on the application's property P with an object of class P built by
// fill; stops at the first failing operation.
template <typename Fill>
SPErr SetApplicationObject(TypeID property, Fill fill) {
  // The reference names the target (property first, then the application), object carries the new
  // values, and args joins the two under keyNull and keyTo. Each step runs only while err is 0, so
  // the first error skips the rest and is returned before Play.
  OwnedReference ref;
  SPErr err = References().Make(ref.out());
  if (err == 0) err = References().PutProperty(ref.get(), code::classProperty, property);
  if (err == 0) err = References().PutEnumerated(ref.get(), code::classApplication, code::typeOrdinal, code::enumTarget);
  OwnedDescriptor object;
  if (err == 0) err = Descriptors().Make(object.out());
  // Only the keys that fill puts here are sent to the host.
  if (err == 0) err = fill(object.get());
  OwnedDescriptor args;
  if (err == 0) err = Descriptors().Make(args.out());
  if (err == 0) err = Descriptors().PutReference(args.get(), code::keyNull, ref.get());
  if (err == 0) err = Descriptors().PutObject(args.get(), code::keyTo, property, object.get());
  if (err != 0) return err;
  OwnedDescriptor result;
  return ActionControl().Play(result.out(), code::eventSet, args.get(), kDialogSilent);
}

// Shared by the whole process and not guarded by a lock. A field of 0 means that the matching
// getter asks the host.
SizeOverride gOverride;

}  // namespace

// ---------------------------------------------------------------------------

SPErr GetSingleItem(PIActionDescriptor d, TypeID key, ItemTarget out, int32_t* extra) {
  // The pointer behind out is written without further checks below, so a null target must be
  // refused first.
  if (out.null()) return kErrParm;
  const PSActionDescriptorProcs& procs = Descriptors();
  int32_t has = 0;
  SPErr err = procs.HasKey(d, key, &has);
  if (err != 0) return err;
  // An absent key is not an error: 0 is returned with out and extra unchanged. Callers that need
  // to tell absent from present must give out a start value that the host cannot return.
  if (!has) return 0;
  TypeID type = 0;
  err = procs.GetType(d, key, &type);
  if (err != 0) return err;

  // The target's kind is compared before each read because as<T>() hands the host a raw pointer,
  // and a mismatch would let it write a value of the wrong size.
  auto fits = [&](ItemTarget::Kind kind) { return out.kind() == kind; };
  switch (type) {
    case typeInteger:
      if (!fits(ItemTarget::kInteger)) return kWrongType;
      return procs.GetInteger(d, key, out.as<int32_t>());
    case typeFloat:
      if (!fits(ItemTarget::kFloat)) return kWrongType;
      return procs.GetFloat(d, key, out.as<double>());
    case typeUnitFloat: {
      // A unit float is refused without extra, since the number would otherwise arrive without its
      // unit. Plain floats need no extra.
      if (extra == nullptr) return kErrParm;
      if (!fits(ItemTarget::kFloat)) return kWrongType;
      TypeID unit = 0;
      err = procs.GetUnitFloat(d, key, &unit, out.as<double>());
      if (err == 0) *extra = static_cast<int32_t>(unit);
      return err;
    }
    case typeChar: {
      if (extra == nullptr) return kErrParm;
      if (!fits(ItemTarget::kText)) return kWrongType;
      // For text extra works both ways: it brings in the buffer's capacity and takes out the
      // text's length, so the capacity must be saved before it is overwritten.
      const int32_t capacity = *extra;
      uint32_t length = 0;
      err = procs.GetStringLength(d, key, &length);
      if (err != 0) return err;
      *extra = static_cast<int32_t>(length);
      // The length leaves out the terminator, so a text of 8 characters needs 9 bytes: with
      // capacity 8 this returns kErrParm, while extra already holds 8 and tells the caller how
      // much to allocate. The sum is done in 64 bits so that the largest length cannot wrap to 0.
      if (capacity <= 0 || static_cast<uint64_t>(length) + 1 > static_cast<uint64_t>(capacity)) return kErrParm;
      return procs.GetString(d, key, out.as<char>(), length + 1);
    }
    case typeBoolean: {
      if (!fits(ItemTarget::kBoolean)) return kWrongType;
      // The host writes a 32-bit value, which would overrun a bool, so it lands in a local first
      // and is then reduced to true or false.
      int32_t value = 0;
      err = procs.GetBoolean(d, key, &value);
      if (err == 0) *out.as<bool>() = value != 0;
      return err;
    }
    case typeEnumerated: {
      if (extra == nullptr) return kErrParm;
      // The value goes to out and the enumeration's type to extra; both are type codes.
      if (!fits(ItemTarget::kCode)) return kWrongType;
      TypeID enumType = 0;
      err = procs.GetEnumerated(d, key, &enumType, out.as<TypeID>());
      if (err == 0) *extra = static_cast<int32_t>(enumType);
      return err;
    }
    case typeObject:
    case typeGlobalObject: {
      // Local and global objects differ only in the call that fetches them. The class goes to
      // extra and the descriptor to out, from where the caller has to release it.
      if (extra == nullptr) return kErrParm;
      if (!fits(ItemTarget::kDescriptor)) return kWrongType;
      TypeID cls = 0;
      err = type == typeObject ? procs.GetObject(d, key, &cls, out.as<PIActionDescriptor>())
                               : procs.GetGlobalObject(d, key, &cls, out.as<PIActionDescriptor>());
      if (err == 0) *extra = static_cast<int32_t>(cls);
      return err;
    }
    case typeValueList:
      if (!fits(ItemTarget::kList)) return kWrongType;
      return procs.GetList(d, key, out.as<PIActionList>());
    case typeObjectReference:
      if (!fits(ItemTarget::kReference)) return kWrongType;
      return procs.GetReference(d, key, out.as<PIActionReference>());
    case typeType:
      // Types and global classes share the code target with enumerated values but have no second
      // part, so extra may be null.
      if (!fits(ItemTarget::kCode)) return kWrongType;
      return procs.GetClass(d, key, out.as<TypeID>());
    case typeGlobalClass:
      if (!fits(ItemTarget::kCode)) return kWrongType;
      return procs.GetGlobalClass(d, key, out.as<TypeID>());
    case typeAlias:
    case kTypePath:
      // An alias and a path are both fetched as a handle through GetAlias.
      if (!fits(ItemTarget::kHandle)) return kWrongType;
      return procs.GetAlias(d, key, out.as<Handle>());
    default:
      return kNotImplemented;
  }
}

// Asks about the current object of class cls. The property is put into the reference before the
// object that holds it, and the other lookups keep the same order. Key 0 gives the object's whole
// descriptor, which needs a descriptor target.
SPErr GetInfo(TypeID cls, TypeID key, ItemTarget out, int32_t* extra) {
  if (out.null()) return kErrParm;
  OwnedReference ref;
  SPErr err = References().Make(ref.out());
  if (err == 0) err = PutPropertyIfAny(ref.get(), key);
  if (err == 0) err = References().PutEnumerated(ref.get(), cls, code::typeOrdinal, code::enumTarget);
  if (err != 0) return err;
  return AskAndRead(ref.get(), key, out, extra);
}

// As GetInfo, but the object is picked by its index in cls instead of being the current one. The
// index is passed on unchanged.
SPErr GetInfoByIndex(uint32_t index, TypeID cls, TypeID key, ItemTarget out, int32_t* extra) {
  if (out.null()) return kErrParm;
  OwnedReference ref;
  SPErr err = References().Make(ref.out());
  if (err == 0) err = PutPropertyIfAny(ref.get(), key);
  if (err == 0) err = References().PutIndex(ref.get(), cls, index);
  if (err != 0) return err;
  return AskAndRead(ref.get(), key, out, extra);
}

// Names an element by two indices. The pair cls1 and index1 goes in first, next to the property,
// and the pair cls2 and index2 follows as its container.
SPErr GetInfoByIndexIndex(uint32_t index1, uint32_t index2, TypeID cls1, TypeID cls2, TypeID key,
                          ItemTarget out, int32_t* extra) {
  if (out.null()) return kErrParm;
  OwnedReference ref;
  SPErr err = References().Make(ref.out());
  if (err == 0) err = PutPropertyIfAny(ref.get(), key);
  if (err == 0) err = References().PutIndex(ref.get(), cls1, index1);
  if (err == 0) err = References().PutIndex(ref.get(), cls2, index2);
  if (err != 0) return err;
  return AskAndRead(ref.get(), key, out, extra);
}

// Here the reference is fixed to the background property of the current document, and key is used
// only to pick the item from the answer.
SPErr GetBackgroundInfo(TypeID key, ItemTarget out, int32_t* extra) {
  if (out.null()) return kErrParm;
  OwnedReference ref;
  SPErr err = References().Make(ref.out());
  if (err == 0) err = References().PutProperty(ref.get(), code::classBackgroundLayer, code::keyBackground);
  if (err == 0) err = References().PutEnumerated(ref.get(), code::classDocument, code::typeOrdinal, code::enumTarget);
  if (err != 0) return err;
  return AskAndRead(ref.get(), key, out, extra);
}

// A null result or one without a message returns 0 and leaves buffer as it was, so the caller must
// terminate it beforehand to tell "no message" from old content.
SPErr GetMessage(PIActionDescriptor result, char* buffer, size_t capacity) {
  if (result == nullptr) return 0;
  if (buffer == nullptr) return kErrParm;
  int32_t has = 0;
  SPErr err = Descriptors().HasKey(result, code::keyMessage, &has);
  if (err != 0) return err;
  if (!has) return 0;
  uint32_t length = 0;
  err = Descriptors().GetStringLength(result, code::keyMessage, &length);
  if (err != 0) return err;
  // The text is fetched whole or not at all: a message of 20 characters needs a capacity of at
  // least 21.
  if (static_cast<uint64_t>(length) + 1 > capacity) return kErrParm;
  return Descriptors().GetString(result, code::keyMessage, buffer, length + 1);
}

// ---------------------------------------------------------------------------

void SetSizeOverride(double width, double height, double resolution) {
  // Replaces all three values at once; passing zeros hands the getters back to the host.
  gOverride = {width, height, resolution};
}

SizeOverride GetSizeOverride() { return gOverride; }

// Returns 0 when the host cannot be asked or has no such key, so callers that compare versions
// treat an unknown host as an old one.
int32_t HostMajorVersion() {
  int32_t major = 0;
  if (GetApplicationObjectItem(code::keyHostVersion, code::keyVersionMajor, &major, nullptr) != 0) return 0;
  return major;
}

SPErr HostName(char* buffer, size_t capacity) {
  if (buffer == nullptr) return kErrParm;
  // GetSingleItem takes the capacity as a signed 32-bit number. Larger sizes are clamped, because
  // a plain cast could turn them negative and have the text refused.
  int32_t extra = capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
  return GetInfo(code::classApplication, code::keyHostName, buffer, &extra);
}

// 0 stands both for a failed request, such as one without a document, and for an answer that lacks
// the ID.
int32_t DocumentID() {
  int32_t id = 0;
  return GetInfo(code::classDocument, code::keyDocumentID, &id) == 0 ? id : 0;
}

int32_t DocumentDepth() {
  int32_t depth = 0;
  return GetInfo(code::classDocument, code::keyDepth, &depth) == 0 ? depth : 0;
}

namespace {
// Document lengths may come back as plain floats or as unit floats; both hold the
// value the host means (points for sizes, pixels per inch for the resolution).
double DocumentNumber(TypeID key) {
  double value = 0;
  // Must be passed even though the unit is dropped, since a unit float is refused without it.
  int32_t unit = 0;
  if (GetInfo(code::classDocument, key, &value, &unit) != 0) return 0;
  return value;
}
}  // namespace

// Each dimension is decided on its own: an override of width 300 and height 0 gives 300 here while
// the height still comes from the host.
double DocumentWidth() {
  return gOverride.width != 0 ? gOverride.width : DocumentNumber(code::keyWidth);
}

double DocumentHeight() {
  return gOverride.height != 0 ? gOverride.height : DocumentNumber(code::keyHeight);
}

double DocumentResolution() {
  return gOverride.resolution != 0 ? gOverride.resolution : DocumentNumber(code::keyResolution);
}

TypeID DocumentMode() {
  TypeID mode = 0;
  // Needed for the read to succeed, as enumerated values are refused without a place for their
  // type.
  int32_t enumType = 0;
  return GetInfo(code::classDocument, code::keyMode, &mode, &enumType) == 0 ? mode : 0;
}

// Returns a string with static storage, which the caller must not free. RGB is matched by a class
// code, the other modes by enumeration codes.
const char* ModeName(TypeID mode) {
  static const struct {
    TypeID mode;
    const char* name;
  } kModes[] = {
      {code::enumBitmap, "Bitmap"},    {code::enumDuotone, "Duotone"},
      {code::enumCMYK, "CMYK"},      {code::enumGrayscale, "Grayscale"},
      {code::enumIndexedColor, "Indexed"},   {code::enumLab, "Lab"},
      {code::enumMultichannel, "Multichannel"}, {code::classRGBColor, "RGB"},
  };
  for (const auto& m : kModes)
    if (m.mode == mode) return m.name;
  return "Unknown";
}

void DocumentModeName(char* buffer, size_t capacity) { CopyCut(ModeName(DocumentMode()), buffer, capacity); }

SPErr DocumentProfile(char* buffer, size_t capacity) {
  if (buffer == nullptr) return kErrParm;
  // Written before the question is asked, so the buffer holds "None" when the document has no
  // profile key or the text does not fit.
  CopyCut("None", buffer, capacity);
  int32_t extra = capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
  return GetInfo(code::classDocument, tessela::frame::StringID("profile"), buffer, &extra);
}

bool HasBackground() {
  bool background = false;
  if (GetBackgroundInfo(code::keyBackground, &background) != 0) return false;
  return background;
}

// Looks through lines separated by carriage returns for one of two tag numbers.
bool TextHasCameraData(const char* text) {
  if (text == nullptr) return false;
  std::string all(text);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\r', start);
    // The last line has no '\r' after it. Taking the text's size as its end moves start one past
    // the size, which ends the loop.
    if (end == std::string::npos) end = all.size();
    std::string piece = all.substr(start, end - start);
    int tag = 0;
    // The 1 is literal text and not part of the number read: "EXIF tag 133434" gives tag = 33434
    // and a match.
    if (std::sscanf(piece.c_str(), "EXIF tag 1%d", &tag) == 1) {
      if (tag == 33434 || tag == 34867) return true;
      // The search stops at the first larger number, so it relies on the lines coming in ascending
      // tag order.
      if (tag > 34867) return false;
    }
    start = end + 1;
  }
  return false;
}

bool HasCameraData() {
  constexpr int32_t kCapacity = 10000;
  std::string buffer(kCapacity, '\0');
  int32_t extra = kCapacity;
  // The capacity counts the terminator, so a text of 10000 characters or more makes the read fail
  // and the answer false.
  if (GetInfo(code::classDocument, tessela::frame::StringID("EXIF"), buffer.data(), &extra) != 0) return false;
  return TextHasCameraData(buffer.c_str());
}

// Returns the unit's position in kUnits plus 1, or 0 when it is unknown or cannot be read. The
// table's order is therefore part of the result: "rulerCm" sits at index 3 and gives 4.
int32_t RulerUnits() {
  TypeID value = 0;
  int32_t enumType = 0;
  if (GetInfo(code::classApplication, code::keyRulerUnits, &value, &enumType) != 0 || value == 0) return 0;
  char id[256] = {};
  if (ActionControl().TypeIDToStringID(value, id, sizeof id) != 0) return 0;
  // Terminates the name even if the host filled the whole array, since strcmp below reads up to
  // the terminator.
  id[sizeof id - 1] = '\0';
  static const char* const kUnits[] = {"rulerPixels", "rulerInches", "rulerPercent", "rulerCm",
                                       "rulerMm",     "rulerPoints", "rulerPicas"};
  for (int32_t i = 0; i < 7; ++i)
    if (std::strcmp(id, kUnits[i]) == 0) return i + 1;
  return 0;
}

SPErr ColourSettingsName(char* buffer, size_t capacity) {
  if (buffer == nullptr) return kErrParm;
  int32_t extra = capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
  return GetApplicationObjectItem(tessela::frame::StringID("colorSettings"), code::keyName, buffer, &extra);
}

// Fetches the settings object once and reads three flags from it. A flag whose key is absent keeps
// the caller's value, and after an error the flags read before it have already been set.
SPErr ColourSettingsPrompts(bool* opening, bool* pasting, bool* missing) {
  if (opening == nullptr || pasting == nullptr || missing == nullptr) return kErrParm;
  OwnedDescriptor object;
  int32_t cls = 0;
  SPErr err = GetInfo(code::classApplication, tessela::frame::StringID("colorSettings"), object.out(), &cls);
  if (err != 0) return err;
  if (!object) return kErrParm;
  err = GetSingleItem(object.get(), tessela::frame::StringID("askMismatchOpening"), opening, nullptr);
  if (err == 0) err = GetSingleItem(object.get(), tessela::frame::StringID("askMismatchPasting"), pasting, nullptr);
  if (err == 0) err = GetSingleItem(object.get(), tessela::frame::StringID("askMissing"), missing, nullptr);
  return err;
}

bool NewDocsAsTabs() {
  // Hosts up to version 10 are not asked at all. An unknown version counts as 0 and ends here too.
  if (HostMajorVersion() <= 10) return false;
  bool tabs = false;
  if (GetApplicationObjectItem(tessela::frame::StringID("interfacePrefs"),
                               tessela::frame::StringID("openNewDocsAsTabs"), &tabs, nullptr) != 0)
    return false;
  return tabs;
}

namespace {
// Succeeds only if the registry holds the cached descriptor and that descriptor has the width; on
// false, width must not be relied on.
bool CachedEdgeWidth(double& width) {
  OwnedDescriptor cache;
  if (tessela::frame::Registry().Get(kProcessorCacheKey, cache.out()) != 0 || cache.get() == nullptr)
    return false;
  return Descriptors().GetFloat(cache.get(), code::keyEdgeWidth, &width) == 0;
}
}  // namespace

// Tries the cache first. On a miss it plays an event that asks for the edge width to be computed
// in advance, then reads the cache a second time.
double EdgeWidth() {
  double width = 0;
  if (CachedEdgeWidth(width)) return width;
  {
    OwnedDescriptor request;
    if (Descriptors().Make(request.out()) == 0 &&
        Descriptors().PutString(request.get(), code::keyDomain, "Edge Width") == 0 &&
        Descriptors().PutBoolean(request.get(), code::keyPrecompute, 1) == 0) {
      OwnedDescriptor result;
      // The outcome is not checked here, because the second look into the cache decides whether
      // there is a width.
      ActionControl().Play(result.out(), tessela::frame::StringID("TSSProcessor"), request.get(), kDialogSilent);
    }
  }
  // Clears what the failed first attempt may have left behind.
  width = 0;
  return CachedEdgeWidth(width) ? width : 0;
}

// ---------------------------------------------------------------------------

SPErr SetColourSettingsPrompts(bool opening, bool pasting, bool missing) {
  // PutBoolean runs for the three flags in turn and stops at the first failure, in which case
  // nothing is played to the host.
  return SetApplicationObject(tessela::frame::StringID("colorSettings"), [&](PIActionDescriptor object) {
    SPErr err = Descriptors().PutBoolean(object, tessela::frame::StringID("askMismatchOpening"), opening);
    if (err == 0) err = Descriptors().PutBoolean(object, tessela::frame::StringID("askMismatchPasting"), pasting);
    if (err == 0) err = Descriptors().PutBoolean(object, tessela::frame::StringID("askMissing"), missing);
    return err;
  });
}

// Sends only the name, so the settings are chosen by name and no single value is passed along.
SPErr ApplyColourSettings(const char* name) {
  if (name == nullptr) return kErrParm;
  return SetApplicationObject(tessela::frame::StringID("colorSettings"), [&](PIActionDescriptor object) {
    return Descriptors().PutString(object, code::keyName, name);
  });
}

SPErr SetNewDocsAsTabs(bool flag) {
  // Nothing is sent to older hosts, and this counts as success.
  if (HostMajorVersion() <= 10) return 0;
  return SetApplicationObject(tessela::frame::StringID("interfacePrefs"), [&](PIActionDescriptor object) {
    return Descriptors().PutBoolean(object, tessela::frame::StringID("openNewDocsAsTabs"), flag);
  });
}

// ---------------------------------------------------------------------------

SPErr HandleToString(Handle handle, char* buffer, size_t capacity) {
  if (handle == nullptr) return kNilHandleErr;
  if (buffer == nullptr || capacity == 0) return kErrParm;
  const PSHandleProcs& handles = tessela::frame::Handles();
  const int32_t size = handles.GetSize(handle);
  void* address = nullptr;
  int32_t oldLock = 0;
  handles.SetLock(handle, 1, &address, &oldLock);
  if (address == nullptr) {
    buffer[0] = '\0';
    // The lock is given back on this path as well, as it was asked for even though no address came
    // out.
    handles.SetLock(handle, 0, &address, &oldLock);
    return kNilHandleErr;
  }
  // The handle's text ends at its terminator or at the end of the handle, whichever
  // comes first; the copy never runs past either, nor past the buffer.
  const char* text = static_cast<const char*>(address);
  // A size of 0 or less gives a limit of 0, so the result is an empty string and no byte of the
  // handle is read.
  size_t limit = size > 0 ? static_cast<size_t>(size) : 0;
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  if (n >= capacity) n = capacity - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  handles.SetLock(handle, 0, &address, &oldLock);
  return 0;
}

// Null is treated as an empty text. The handle includes the terminator, so "abc" takes 4 bytes,
// and it belongs to the caller, who has to dispose of it; null means that it could not be made.
Handle StringToHandle(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (length + 1 > static_cast<size_t>(INT32_MAX)) return nullptr;
  const PSHandleProcs& handles = tessela::frame::Handles();
  Handle handle = handles.New(static_cast<int32_t>(length + 1));
  if (handle == nullptr) return nullptr;
  void* address = nullptr;
  int32_t oldLock = 0;
  handles.SetLock(handle, 1, &address, &oldLock);
  if (address == nullptr) {
    // Without an address the text cannot be stored, and no one else knows this handle yet, so it
    // is disposed of here.
    handles.Dispose(handle);
    return nullptr;
  }
  std::memcpy(address, text, length + 1);
  handles.SetLock(handle, 0, &address, &oldLock);
  return handle;
}

// Clearing handle_ makes a second call do nothing. The handle suite is looked up at this moment,
// and Dispose is called only if its procs are there.
void HandleOwner::reset() {
  if (handle_ == nullptr) return;
  if (const auto* procs = static_cast<const PSHandleProcs*>(
          tessela::frame::SuiteRecord(tessela::frame::kHandleSuite).procs))
    procs->Dispose(handle_);
  handle_ = nullptr;
}

}  // namespace tessela::queries
