// The processor's containers: a growable array of values and an owning array of
// objects. Both grow five elements at a time; the arrays they hold are short
// (a function's settings, a curve's points).
//
// Array and PtrArray are the names under which the processor's classes are
// described, beside the action-set templates of the same names
// (tessela::protocol::Array, PtrArray in tessela/protocol/action_data.h) whose
// contract differs: those hold raw pointers and own them only while an owns flag is
// set; here Array holds values and PtrArray always owns its unique_ptrs. The
// namespaces keep them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Corvane {

template <typename T>
class Array {
 public:
  void Add(T value) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + kGrowBy);
    items_.push_back(std::move(value));
  }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool InRange(int32_t i) const { return i >= 0 && i < Count(); }
  const T& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  T& operator[](int32_t i) { return items_[static_cast<size_t>(i)]; }
  std::span<const T> View() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr size_t kGrowBy = 5;
  std::vector<T> items_;
};

template <typename T>
class PtrArray {
 public:
  T& Add(std::unique_ptr<T> item) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + kGrowBy);
    items_.push_back(std::move(item));
    return *items_.back();
  }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T& operator[](int32_t i) const { return *items_[static_cast<size_t>(i)]; }

 private:
  static constexpr size_t kGrowBy = 5;
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace Corvane
