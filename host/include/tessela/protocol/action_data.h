// The parsed form of a module's effects: containers, and the tree
// ActionFile (a set) > ActionSet (an effect) > Action (a recorded command) >
// DescriptorRecord > DescriptorItem / RefItem. Varnex plays it; the set-text tool,
// the module packer and the tessela program read and write it without Varnex.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessela::protocol {

// ---------------------------------------------------------------------------
// Containers. Elements are always pointers; an empty slot holds nullptr.
// ---------------------------------------------------------------------------

// A growable array of T*. Capacity grows in steps of three slots (the storage
// underneath grows geometrically, so long arrays stay cheap to fill). Destroying
// or clearing it frees the storage, never the elements, unless asked to.
//
// Array and PtrArray keep the names under which Varnex's data layout is described
// and by which the parsed tree's fields are known, even though the processor has
// templates of the same names (Corvane::Array, Corvane::PtrArray in
// plugins/processor/corvane_array.h) with another contract: those hold values or
// unique_ptrs and always own, these hold raw pointers and own only while the owns
// flag is set. The namespaces keep them apart; the two never meet in one file.
template <typename T>
class Array {
 public:
  Array() = default;
  virtual ~Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  // Makes room for newCapacity slots; new slots are empty.
  virtual void Grow(int32_t newCapacity) {
    if (newCapacity <= capacity()) return;
    slots_.resize(static_cast<std::size_t>(newCapacity), nullptr);
  }

  // Stores v after the last element; returns its index.
  int32_t Append(T* v) {
    if (last_ + 1 >= capacity()) Grow(GrowthFor(capacity()));
    slots_[static_cast<std::size_t>(++last_)] = v;
    return last_;
  }

  // Moves the elements from i on up by one and stores v at i.
  void InsertAt(T* v, int32_t i) {
    CheckIndex(i);
    if (last_ + 1 >= capacity()) Grow(GrowthFor(capacity()));
    for (int32_t k = last_; k >= i; --k) slots_[Slot(k + 1)] = slots_[Slot(k)];
    ++last_;
    SetAt(v, i);
  }

  // Stores v at i, growing the array to i + 3 slots when i is beyond it; the slots
  // skipped on the way stay empty.
  void SetAt(T* v, int32_t i) {
    CheckIndex(i);
    if (i >= capacity()) Grow(GrowthFor(i));
    slots_[Slot(i)] = v;
    if (i > last_) last_ = i;
  }

  // The element at i, or nullptr when i is outside 0..last index.
  T* Get(int32_t i) const {
    if (slots_.empty() || i < 0 || i > last_) return nullptr;
    return slots_[Slot(i)];
  }
  T* operator[](int32_t i) const { return Get(i); }

  int32_t Count() const { return last_ + 1; }
  int32_t LastIndex() const { return last_; }
  int32_t capacity() const { return static_cast<int32_t>(slots_.size()); }

  // Empties the array. deleteElements deletes every element first; freeStorage gives
  // the storage back (capacity 0).
  void Clear(bool freeStorage, bool deleteElements) {
    if (deleteElements) DeleteElements();
    for (auto& slot : slots_) slot = nullptr;
    last_ = -1;
    if (freeStorage) std::vector<T*>().swap(slots_);
  }

  // Iteration over slots 0..last index (empty slots included, as nullptr).
  T* const* begin() const { return slots_.data(); }
  T* const* end() const { return slots_.data() + Count(); }

 protected:
  void DeleteElements() {
    for (int32_t i = 0; i <= last_; ++i) {
      delete slots_[Slot(i)];
      slots_[Slot(i)] = nullptr;
    }
  }

 private:
  static std::size_t Slot(int32_t i) { return static_cast<std::size_t>(i); }
  static int32_t GrowthFor(int32_t base) {
    if (base > INT32_MAX - 3) throw std::length_error("Array: too many elements");
    return base + 3;
  }
  static void CheckIndex(int32_t i) {
    if (i < 0) throw std::out_of_range("Array: negative index");
  }

  std::vector<T*> slots_;
  int32_t last_ = -1;
};

// An Array that owns its elements while its owns flag is set (from construction):
// destroying it deletes them. Clearing the flag hands them to someone else.
template <typename T>
class PtrArray : public Array<T> {
 public:
  PtrArray() = default;
  ~PtrArray() override {
    if (owns_) this->DeleteElements();
  }
  bool owns() const { return owns_; }
  void setOwns(bool owns) { owns_ = owns; }

 private:
  bool owns_ = true;
};

// A last-in first-out stack of T* as a singly linked list. Destroying it frees the
// nodes, not the values.
template <typename T>
class Stack {
 public:
  Stack() = default;
  virtual ~Stack() {
    while (top_ != nullptr) Pop();
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  void Push(T* value) { top_ = new Node{value, top_}; }
  // The top value, removed from the stack; nullptr when the stack is empty.
  T* Pop() {
    if (top_ == nullptr) return nullptr;
    Node* node = top_;
    T* value = node->value;
    top_ = node->next;
    delete node;
    return value;
  }
  T* Top() const { return top_ ? top_->value : nullptr; }
  bool IsEmpty() const { return top_ == nullptr; }

 private:
  struct Node {
    T* value;
    Node* next;
  };
  Node* top_ = nullptr;
};

// ---------------------------------------------------------------------------
// The action tree
// ---------------------------------------------------------------------------

class ActionReader;  // action_parser.h
struct DescriptorRecord;

// Value kinds of descriptor items, in the order of their stored type codes.
enum ItemKind : int32_t {
  kItemalis = 0,
  kItembool = 1,
  kItemdoub = 2,
  kItemenum = 3,
  kItemlong = 4,
  kItemobj = 5,
  kItemObjc = 6,
  kItemTEXT = 7,
  kItemtype = 8,
  kItemUntF = 9,
  kItemVlLs = 10,
};

// Forms of reference elements.
enum RefForm : int32_t {
  kRefClss = 0,
  kRefEnmr = 1,
  kRefindx = 2,
  kRefname = 3,
  kRefprop = 4,
  kRefrele = 5,
};

// The stored four-character type code of a kind ("alis", "obj ", ...), and back
// (-1 for a code that is not one of the eleven).
const char* ItemTypeCode(int32_t kind);
int32_t ItemKindForCode(const std::string& code);
const char* RefFormCode(int32_t form);
int32_t RefFormForCode(const std::string& code);

// One keyed value of a descriptor, or one element of a list (no key).
class DescriptorItem {
 public:
  explicit DescriptorItem(int32_t kind) : kind(kind) {}
  virtual ~DescriptorItem() = default;
  DescriptorItem(const DescriptorItem&) = delete;
  DescriptorItem& operator=(const DescriptorItem&) = delete;
  // Reads the value that follows the item's type code.
  virtual bool ReadValue(ActionReader& reader) = 0;

  int32_t kind;
  std::string key;  // four-character code or string ID; empty for list elements
};

// One element of a reference. Every form carries a class (its name is never kept).
class RefItem {
 public:
  explicit RefItem(int32_t form) : form(form) {}
  virtual ~RefItem() = default;
  RefItem(const RefItem&) = delete;
  RefItem& operator=(const RefItem&) = delete;
  virtual bool ReadValue(ActionReader& reader) = 0;

  int32_t form;
  std::string className;  // always empty
  std::string classID;
};

class Itemalis : public DescriptorItem {
 public:
  Itemalis() : DescriptorItem(kItemalis) {}
  bool ReadValue(ActionReader& reader) override;
  std::vector<uint8_t> data;
  int32_t length = 0;
};

class Itembool : public DescriptorItem {
 public:
  Itembool() : DescriptorItem(kItembool) {}
  bool ReadValue(ActionReader& reader) override;
  bool value = false;
};

class Itemdoub : public DescriptorItem {
 public:
  Itemdoub() : DescriptorItem(kItemdoub) {}
  bool ReadValue(ActionReader& reader) override;
  double value = 0;
};

class Itemenum : public DescriptorItem {
 public:
  Itemenum() : DescriptorItem(kItemenum) {}
  bool ReadValue(ActionReader& reader) override;
  std::string enumType;
  std::string value;
};

class Itemlong : public DescriptorItem {
 public:
  Itemlong() : DescriptorItem(kItemlong) {}
  bool ReadValue(ActionReader& reader) override;
  int32_t value = 0;
};

class Itemobj : public DescriptorItem {
 public:
  Itemobj() : DescriptorItem(kItemobj) {}
  bool ReadValue(ActionReader& reader) override;
  PtrArray<RefItem> reference;  // outermost element first
};

class ItemObjc : public DescriptorItem {
 public:
  ItemObjc();
  ~ItemObjc() override;
  bool ReadValue(ActionReader& reader) override;
  std::unique_ptr<DescriptorRecord> object;
};

class ItemTEXT : public DescriptorItem {
 public:
  ItemTEXT() : DescriptorItem(kItemTEXT) {}
  bool ReadValue(ActionReader& reader) override;
  std::string text;
};

class Itemtype : public DescriptorItem {
 public:
  Itemtype() : DescriptorItem(kItemtype) {}
  bool ReadValue(ActionReader& reader) override;
  std::string className;  // always empty
  std::string classID;
};

class ItemUntF : public DescriptorItem {
 public:
  ItemUntF() : DescriptorItem(kItemUntF) {}
  bool ReadValue(ActionReader& reader) override;
  std::string unit;  // four-character code
  double value = 0;
};

class ItemVlLs : public DescriptorItem {
 public:
  ItemVlLs() : DescriptorItem(kItemVlLs) {}
  bool ReadValue(ActionReader& reader) override;
  PtrArray<DescriptorItem> elements;  // without keys
};

// Makes the item of a kind (nullptr for an unknown kind).
std::unique_ptr<DescriptorItem> MakeItem(int32_t kind);

class RefClss : public RefItem {
 public:
  RefClss() : RefItem(kRefClss) {}
  bool ReadValue(ActionReader& reader) override;
};

class RefEnmr : public RefItem {
 public:
  RefEnmr() : RefItem(kRefEnmr) {}
  bool ReadValue(ActionReader& reader) override;
  std::string enumType;
  std::string value;
};

class Refindx : public RefItem {
 public:
  Refindx() : RefItem(kRefindx) {}
  bool ReadValue(ActionReader& reader) override;
  int32_t index = 0;
};

class Refname : public RefItem {
 public:
  Refname() : RefItem(kRefname) {}
  bool ReadValue(ActionReader& reader) override;
  std::string name;
};

class Refprop : public RefItem {
 public:
  Refprop() : RefItem(kRefprop) {}
  bool ReadValue(ActionReader& reader) override;
  std::string property;
};

class Refrele : public RefItem {
 public:
  Refrele() : RefItem(kRefrele) {}
  bool ReadValue(ActionReader& reader) override;
  int32_t offset = 0;
};

std::unique_ptr<RefItem> MakeRef(int32_t form);

// A parsed descriptor.
struct DescriptorRecord {
  std::string className;  // as stored
  std::string classID;    // four-character code or string ID
  PtrArray<DescriptorItem> items;
};

// One recorded command.
struct Action {
  std::string event;  // string ID of the event
  std::string title;  // stored display name
  std::unique_ptr<DescriptorRecord> descriptor;
  bool expanded = false;
  bool enabled = false;     // disabled commands are skipped when played
  bool withDialog = false;  // played with dialogs displayed
  uint8_t dialogOptions = 0;
};

// One effect.
struct ActionSet {
  std::string name;
  bool shiftKey = false;
  bool commandKey = false;
  bool expanded = false;
  int16_t functionKey = 0;
  int16_t colour = 0;
  PtrArray<Action> commands;
  // Set by the catalogue from the entry flags and the description block.
  bool previewFit = false;
  bool previewZoom = false;
  int32_t sizeMode = 0;
  bool needsBackground = true;
  bool targetTopLayer = false;
  const char* description = nullptr;  // not owned
};

// One set.
struct ActionFile {
  std::string name;  // without a final ".atn"
  bool expanded = false;
  PtrArray<ActionSet> effects;
};

}  // namespace tessela::protocol
