// Questions Varnex and its helper plug-ins ask the host about the application and
// the open document, and the few application preferences they switch.
//
// Everything here goes through the host's reference/descriptor services of the
// current entry call; no windowing code, because the module and processor
// plug-ins link this library too. Results are host result codes (0 success) except
// for the named queries, which answer a value and fall back to a default when the
// host has no answer. A suite that cannot be acquired raises frame::HostError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessela/frame.h"
#include "tessela/host_api.h"
#include "tessela/codes.h"

namespace tessela::queries {

// ---------------------------------------------------------------------------
// Where a getter puts the value it reads.
//
// The value type of a key is only known once the host answers, so the caller says
// what it can take, and a getter writes only into a target of the matching kind:
//   integer 'long'                     -> int32_t*
//   float 'doub', unit float 'UntF'    -> double*   (extra receives the unit)
//   text 'TEXT'                        -> char*     (extra: capacity in, length out)
//   boolean 'bool'                     -> bool*
//   enumerated 'enum'                  -> TypeID*   (extra receives the enum type)
//   class 'type', 'GlbC'               -> TypeID*
//   object 'Objc', 'GlbO'              -> PIActionDescriptor*  (extra receives the class; caller frees)
//   list 'VlLs'                        -> PIActionList*        (caller frees)
//   reference 'obj '                   -> PIActionReference*   (caller frees)
//   alias 'alis', 'Pth '               -> Handle*              (caller disposes)
// A value whose type does not fit the target is not read: the getter returns
// kWrongType and leaves the target alone.
// ---------------------------------------------------------------------------
class ItemTarget {
 public:
  enum Kind { kNone, kInteger, kFloat, kText, kBoolean, kCode, kDescriptor, kList, kReference, kHandle };

  ItemTarget(std::nullptr_t) {}
  ItemTarget(int32_t* p) : kind_(p ? kInteger : kNone), ptr_(p) {}
  ItemTarget(double* p) : kind_(p ? kFloat : kNone), ptr_(p) {}
  ItemTarget(char* p) : kind_(p ? kText : kNone), ptr_(p) {}
  ItemTarget(bool* p) : kind_(p ? kBoolean : kNone), ptr_(p) {}
  ItemTarget(TypeID* p) : kind_(p ? kCode : kNone), ptr_(p) {}
  ItemTarget(PIActionDescriptor* p) : kind_(p ? kDescriptor : kNone), ptr_(p) {}
  ItemTarget(PIActionList* p) : kind_(p ? kList : kNone), ptr_(p) {}
  ItemTarget(PIActionReference* p) : kind_(p ? kReference : kNone), ptr_(p) {}
  ItemTarget(Handle* p) : kind_(p ? kHandle : kNone), ptr_(p) {}

  Kind kind() const { return kind_; }
  bool null() const { return kind_ == kNone; }
  template <typename T>
  T* as() const { return static_cast<T*>(ptr_); }

 private:
  Kind kind_ = kNone;
  void* ptr_ = nullptr;
};

// ---------------------------------------------------------------------------
// Getter family. Each builds a reference, asks the host for it, reads one key of
// the answer and frees what it made. With key 0 the whole answer descriptor goes
// into out (which must then be a PIActionDescriptor*; the caller frees it).
// All return kErrParm at once when out is null.
// ---------------------------------------------------------------------------
// [property key]; [cls, enumerated 'Ordn' 'Trgt']
SPErr GetInfo(TypeID cls, TypeID key, ItemTarget out, int32_t* extra = nullptr);
// [property key]; [cls, index]
SPErr GetInfoByIndex(uint32_t index, TypeID cls, TypeID key, ItemTarget out, int32_t* extra = nullptr);
// [property key]; [cls1, index1]; [cls2, index2]
SPErr GetInfoByIndexIndex(uint32_t index1, uint32_t index2, TypeID cls1, TypeID cls2, TypeID key,
                          ItemTarget out, int32_t* extra = nullptr);
// [property 'Bckg' of class 'BckL']; [document, enumerated 'Ordn' 'Trgt']
SPErr GetBackgroundInfo(TypeID key, ItemTarget out, int32_t* extra = nullptr);

// Reads one key of a descriptor by the key's value type (table above). A missing
// key returns 0 and leaves out alone, so callers preset their defaults. A type the
// getters do not know returns kNotImplemented; a required extra that is null, or a
// text that does not fit with its terminator into the capacity, returns kErrParm.
SPErr GetSingleItem(PIActionDescriptor descriptor, TypeID key, ItemTarget out, int32_t* extra);

// Copies the 'Msge' text of a play result into buffer. 0 without copying when the
// result has no message; kErrParm (buffer untouched) when the text and its
// terminator do not fit into capacity.
SPErr GetMessage(PIActionDescriptor result, char* buffer, size_t capacity);

// ---------------------------------------------------------------------------
// Size override triple: while a component is not zero, the width, height and
// resolution queries answer it instead of the document's own value. Set only
// while the catalogue reloads for a target size; zero at every other time.
// ---------------------------------------------------------------------------
struct SizeOverride {
  double width = 0;       // points
  double height = 0;      // points
  double resolution = 0;  // pixels per inch
};
void SetSizeOverride(double width, double height, double resolution);
SizeOverride GetSizeOverride();

// ---------------------------------------------------------------------------
// Named queries.
// ---------------------------------------------------------------------------
int32_t HostMajorVersion();                          // 0 when unavailable
SPErr HostName(char* buffer, size_t capacity);       // buffer keeps its preset on failure
int32_t DocumentID();                                // 0 when unavailable
int32_t DocumentDepth();                             // bits per channel; 0 when unavailable
double DocumentWidth();                              // points
double DocumentHeight();                             // points
double DocumentResolution();                         // pixels per inch
TypeID DocumentMode();                               // mode enumeration value; 0 when unavailable
// The mode's name ("RGB", "Grayscale", ... "Unknown"), cut to fit capacity.
void DocumentModeName(char* buffer, size_t capacity);
const char* ModeName(TypeID mode);
// Preset "None" (cut to fit capacity), then the document's profile name when it fits.
SPErr DocumentProfile(char* buffer, size_t capacity);
bool HasBackground();
bool HasCameraData();
// The camera-data rule over the host's "EXIF" text: pieces separated by carriage
// returns, a piece "EXIF tag 1<n>..." names tag n; tag 33434 (exposure time) or
// 34867 (exposure index) means camera data; a tag above 34867 ends the scan.
bool TextHasCameraData(const char* exifText);
int32_t RulerUnits();                                // 1 pixels ... 7 picas; 0 unknown
SPErr ColourSettingsName(char* buffer, size_t capacity);  // buffer keeps its preset on failure
// Reads opening-mismatch, pasting-mismatch and missing-profile prompts in this
// order, stopping at the first that cannot be read (the rest keep their presets).
SPErr ColourSettingsPrompts(bool* askMismatchOpening, bool* askMismatchPasting, bool* askMissing);
bool NewDocsAsTabs();                                // false on hosts of version 10 or below
double EdgeWidth();                                  // 0 when the processor gives none

// ---------------------------------------------------------------------------
// Switches of application preferences (each plays 'setd' silently).
// ---------------------------------------------------------------------------
SPErr SetColourSettingsPrompts(bool askMismatchOpening, bool askMismatchPasting, bool askMissing);
SPErr ApplyColourSettings(const char* name);
SPErr SetNewDocsAsTabs(bool flag);                   // does nothing on hosts of version 10 or below

// ---------------------------------------------------------------------------
// Text handles.
// ---------------------------------------------------------------------------
// Copies the zero-terminated text of a host handle into buffer, cut to fit
// capacity (always terminated when capacity > 0). kNilHandleErr for a null handle.
SPErr HandleToString(Handle handle, char* buffer, size_t capacity);
// A new host handle holding a copy of text and its terminator; null when the host
// cannot make one. The caller disposes it.
Handle StringToHandle(const char* text);

// Owner of a host handle (disposed through the handle suite).
class HandleOwner {
 public:
  HandleOwner() = default;
  explicit HandleOwner(Handle h) : handle_(h) {}
  ~HandleOwner() { reset(); }
  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;
  HandleOwner(HandleOwner&& other) noexcept : handle_(other.release()) {}
  Handle get() const { return handle_; }
  Handle* out() { reset(); return &handle_; }
  Handle release() { Handle h = handle_; handle_ = nullptr; return h; }
  void reset();

 private:
  Handle handle_ = nullptr;
};

// The value type of a path ('Pth '), read like an alias.
inline constexpr TypeID kTypePath = code::typePath;

// The registry entry where the processor caches its measurements for one run.
inline constexpr const char* kProcessorCacheKey = "CV-Processor";

}  // namespace tessela::queries
