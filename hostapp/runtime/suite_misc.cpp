// The smaller suites: handles, host strings, interface hooks, plug-in file
// specifications and their paths.
#include "suite_support.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp::suites {
namespace {

// ---- handles --------------------------------------------------------------
Handle HandleNew(int32_t size) {
  try {
    if (size < 0 || !ServedInternals()) return nullptr;
    return NewHandle(nullptr, static_cast<size_t>(size));
  } catch (...) {
    return nullptr;
  }
}

void HandleDispose(Handle h) {
  if (Host::Internals* in = ServedInternals(); in && h) in->handles.Free(h);
}

void HandleSetLock(Handle h, int32_t lock, void** address, int32_t* oldLock) {
  TsHandleRec* rec = FindHandle(h);
  if (!rec) {
    if (address) *address = nullptr;
    if (oldLock) *oldLock = 0;
    return;
  }
  if (oldLock) *oldLock = rec->lock;
  rec->lock = lock ? 1 : 0;
  if (address) *address = lock ? static_cast<void*>(rec->bytes.data()) : nullptr;
}

int32_t HandleGetSize(Handle h) {
  const TsHandleRec* rec = FindHandle(h);
  return rec ? static_cast<int32_t>(rec->bytes.size()) : 0;
}

// A locked handle keeps its size: its address is in the plug-in's hands.
SPErr HandleSetSize(Handle h, int32_t size) {
  return Guarded([&]() -> SPErr {
    TsHandleRec* rec = FindHandle(h);
    if (!rec || size < 0 || rec->lock) return kBadParameter;
    rec->bytes.resize(static_cast<size_t>(size));
    return kNoErr;
  });
}

const PSHandleProcs kHandles = {HandleNew, HandleDispose, HandleDispose,
                                HandleSetLock, HandleGetSize, HandleSetSize};

// ---- host strings ---------------------------------------------------------
// length counts the bytes of text; the text also ends at a zero byte, and a length
// of 0 takes the whole zero-terminated text.
SPErr ZMake(const char* text, size_t length, ASZString* out) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!in || !text || !out) return kBadParameter;
    size_t n = length == 0 ? std::strlen(text) : strnlen(text, length);
    auto z = std::make_unique<TsZString>();
    z->text.assign(text, n);
    *out = reinterpret_cast<ASZString>(in->strings.Add(std::move(z)));
    return kNoErr;
  });
}

SPErr ZRelease(ASZString s) {
  return Guarded([&]() -> SPErr {
    Host::Internals* in = ServedInternals();
    if (!in || !s || !in->strings.Free(s)) return kBadParameter;
    return kNoErr;
  });
}

// The bytes the text needs as a C string, terminator included.
SPErr ZLength(ASZString s, size_t* length) {
  return Guarded([&]() -> SPErr {
    const TsZString* z = FindZString(s);
    if (!z || !length) return kBadParameter;
    *length = z->text.size() + 1;
    return kNoErr;
  });
}

SPErr ZAsCString(ASZString s, char* text, size_t maxLength) {
  return Guarded([&]() -> SPErr {
    const TsZString* z = FindZString(s);
    if (!z) return kBadParameter;
    return CopyOut(z->text, text, maxLength);
  });
}

ASZStringProcs MakeZStringProcs() {
  ASZStringProcs p;
  p.reserved0 = NotImplemented;
  p.MakeFromCString = ZMake;
  p.Release = ZRelease;
  p.LengthAsCString = ZLength;
  for (auto& r : p.reserved) r = NotImplemented;
  p.AsCString = ZAsCString;
  return p;
}
const ASZStringProcs kZStrings = MakeZStringProcs();

// ---- interface hooks ------------------------------------------------------
uint8_t Blend(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Draws a pixel map into the caller's 24-bit RGB buffer; masked pixels are
// composited over white, as a checkerboard-free preview shows transparency.
SPErr DisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow,
                    int32_t dstCol, void* platformContext) {
  return Guarded([&]() -> SPErr {
    auto* dc = static_cast<TsDeviceContext*>(platformContext);
    if (!source || !source->baseAddr || !dc || !dc->pixels || dc->width < 0 || dc->height < 0 ||
        dc->rowBytes < dc->width * 3)
      return kBadParameter;
    if (source->imageMode != 1 && source->imageMode != 3) return kNotImplemented;
    const VRect& b = source->bounds;
    VRect r = srcRect ? *srcRect : b;
    r.top = std::max(r.top, b.top);
    r.left = std::max(r.left, b.left);
    r.bottom = std::min(r.bottom, b.bottom);
    r.right = std::min(r.right, b.right);
    const auto* base = static_cast<const uint8_t*>(source->baseAddr);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      int32_t dy = dstRow + (y - r.top);
      if (dy < 0 || dy >= dc->height) continue;
      for (int32_t x = r.left; x < r.right; ++x) {
        int32_t dx = dstCol + (x - r.left);
        if (dx < 0 || dx >= dc->width) continue;
        const uint8_t* px = base + static_cast<ptrdiff_t>(y - b.top) * source->rowBytes +
                            static_cast<ptrdiff_t>(x - b.left) * source->colBytes;
        uint8_t rgb[3];
        if (source->imageMode == 3) {
          for (int p = 0; p < 3; ++p) rgb[p] = px[static_cast<ptrdiff_t>(p) * source->planeBytes];
        } else {
          rgb[0] = rgb[1] = rgb[2] = px[0];
        }
        uint32_t alpha = 255;
        for (const PSPixelMask* m = source->masks; m; m = m->next) {
          if (!m->maskData) continue;
          const auto* mp = static_cast<const uint8_t*>(m->maskData) +
                           static_cast<ptrdiff_t>(y - b.top) * m->rowBytes +
                           static_cast<ptrdiff_t>(x - b.left) * m->colBytes;
          alpha = (alpha * *mp + 127u) / 255u;
        }
        uint8_t* out = dc->pixels + static_cast<ptrdiff_t>(dy) * dc->rowBytes + dx * 3;
        for (int p = 0; p < 3; ++p) out[p] = alpha == 255 ? rgb[p] : Blend(rgb[p], alpha);
      }
    }
    return kNoErr;
  });
}

intptr_t MainAppWindow() {
  Host::Internals* in = ServedInternals();
  return in ? in->mainWindow : 0;
}

SPErr GetPluginName(SPPluginRef plugin, ASZString* name) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    if (!host || !name) return kBadParameter;
    LoadedPlugin* p = host->plugins().FromRef(plugin);
    if (!p) return kBadParameter;
    std::string text = p->displayName();
    return ZMake(text.c_str(), text.size(), name);
  });
}

const PSUIHooksProcs kUIHooks = {NotImplemented, DisplayPixels,  NotImplemented, NotImplemented,
                                 MainAppWindow,  NotImplemented, NotImplemented, GetPluginName};

// ---- plug-in files --------------------------------------------------------
SPErr GetPluginFileSpecification(SPPluginRef plugin, SPPlatformFileSpec* spec) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    if (!host || !spec) return kBadParameter;
    LoadedPlugin* p = host->plugins().FromRef(plugin);
    if (!p) return kBadParameter;
    *spec = reinterpret_cast<SPPlatformFileSpec>(host->plugins().FileSpec(*p));
    return kNoErr;
  });
}

SPPluginsProcs MakePluginsProcs() {
  SPPluginsProcs p;
  for (auto& r : p.reserved) r = NotImplemented;
  p.GetPluginFileSpecification = GetPluginFileSpecification;
  return p;
}
const SPPluginsProcs kPlugins = MakePluginsProcs();

SPErr GetPathName(SPPlatformFileSpec spec, char* path, uint32_t maxLength) {
  return Guarded([&]() -> SPErr {
    Host* host = CurrentHostOrNull();
    if (!host || !spec || !path || maxLength == 0) return kBadParameter;
    const TsFileSpec* fs = host->plugins().FindFileSpec(spec);
    if (!fs) return kBadParameter;
    // A cut path names another file: refuse rather than hand back a wrong one.
    if (fs->path.size() + 1 > maxLength) return kBadParameter;
    return CopyOut(fs->path, path, maxLength);
  });
}

const PSGetPathProcs kGetPath = {GetPathName};

}  // namespace
}  // namespace tessela::hostapp::suites

namespace tessela::hostapp {
const PSHandleProcs* HandleProcs() { return &suites::kHandles; }
const ASZStringProcs* ZStringProcs() { return &suites::kZStrings; }
const PSUIHooksProcs* UIHooksProcs() { return &suites::kUIHooks; }
const SPPluginsProcs* PluginsProcs() { return &suites::kPlugins; }
const PSGetPathProcs* GetPathProcs() { return &suites::kGetPath; }
}  // namespace tessela::hostapp
