// Owners of the host objects a plug-in makes (descriptors, lists, references, host
// strings) and bounded reads of their texts. Every owner frees its object through
// the suite it came from, so it must leave scope before the entry call's
// EntryScope releases the suites: declare owners after the scope.
#pragma once

#include <string>
#include <utility>

#include "tessela/frame.h"

namespace tessela::frame {

namespace detail {
template <typename T, void (*FreeFn)(T)>
class Owner {
 public:
  Owner() = default;
  explicit Owner(T object) : object_(object) {}
  ~Owner() { reset(); }
  Owner(Owner&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  T get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For host calls that hand out a new object: frees the current one first.
  T* out() {
    reset();
    return &object_;
  }
  T release() { return std::exchange(object_, nullptr); }
  void reset() {
    if (object_ != nullptr) FreeFn(std::exchange(object_, nullptr));
  }

 private:
  T object_ = nullptr;
};

// Freeing never throws: the suite was acquired when the object was made.
inline void FreeDescriptor(PIActionDescriptor d) {
  try {
    Descriptors().Free(d);
  } catch (const HostError&) {
  }
}
inline void FreeList(PIActionList l) {
  try {
    Lists().Free(l);
  } catch (const HostError&) {
  }
}
inline void FreeReference(PIActionReference r) {
  try {
    References().Free(r);
  } catch (const HostError&) {
  }
}
inline void FreeZString(ASZString s) {
  try {
    ZStrings().Release(s);
  } catch (const HostError&) {
  }
}
}  // namespace detail

using DescriptorOwner = detail::Owner<PIActionDescriptor, detail::FreeDescriptor>;
using ListOwner = detail::Owner<PIActionList, detail::FreeList>;
using ReferenceOwner = detail::Owner<PIActionReference, detail::FreeReference>;
using ZStringOwner = detail::Owner<ASZString, detail::FreeZString>;

inline DescriptorOwner MakeDescriptor() {
  DescriptorOwner d;
  CheckOp(Descriptors().Make(d.out()));
  return d;
}
inline ListOwner MakeList() {
  ListOwner l;
  CheckOp(Lists().Make(l.out()));
  return l;
}
inline ReferenceOwner MakeReference() {
  ReferenceOwner r;
  CheckOp(References().Make(r.out()));
  return r;
}

// Reads a text of at most limit - 1 bytes (a longer text is cut by the host's own
// bounded read). Returns false, leaving out alone, when the key cannot be read.
inline bool ReadString(PIActionDescriptor d, TypeID key, uint32_t limit, std::string& out) {
  std::string buffer(limit, '\0');
  if (Descriptors().GetString(d, key, buffer.data(), limit) != 0) return false;
  buffer[limit - 1] = '\0';
  out.assign(buffer.c_str());
  return true;
}
inline bool ReadListString(PIActionList l, uint32_t index, uint32_t limit, std::string& out) {
  std::string buffer(limit, '\0');
  if (Lists().GetString(l, index, buffer.data(), limit) != 0) return false;
  buffer[limit - 1] = '\0';
  out.assign(buffer.c_str());
  return true;
}

}  // namespace tessela::frame
