/*
 * Maps the four-character type codes of descriptor values and reference forms to numeric kinds and
 * back, and creates the empty object for each kind. A reader looks up the code first, passes the
 * kind to MakeItem or MakeRef, and then lets the new object read its own value.
 */
#include "tessela/protocol/action_data.h"

#include <cstring>

namespace tessela::protocol {

namespace {
// A position in this table is the kind number, so the order must match the kItem constants: "long"
// stands at index 4, which has to equal kItemlong. The same holds for kRefCodes and the kRef
// constants.
constexpr const char* kItemCodes[] = {"alis", "bool", "doub", "enum", "long", "obj ",
                                      "Objc", "TEXT", "type", "UntF", "VlLs"};
constexpr const char* kRefCodes[] = {"Clss", "Enmr", "indx", "name", "prop", "rele"};

template <std::size_t N>
int32_t Lookup(const char* const (&codes)[N], const std::string& code) {
  // The comparison reads four bytes, so other lengths are refused first. Case and spaces count:
  // "obj " and "Objc" are different kinds.
  if (code.size() != 4) return -1;
  for (std::size_t i = 0; i < N; ++i)
    if (std::memcmp(codes[i], code.data(), 4) == 0) return static_cast<int32_t>(i);
  return -1;
}
}  // namespace

const char* ItemTypeCode(int32_t kind) {
  return kind >= 0 && kind <= kItemVlLs ? kItemCodes[kind] : nullptr;
}
int32_t ItemKindForCode(const std::string& code) { return Lookup(kItemCodes, code); }
const char* RefFormCode(int32_t form) {
  return form >= 0 && form <= kRefrele ? kRefCodes[form] : nullptr;
}
int32_t RefFormForCode(const std::string& code) { return Lookup(kRefCodes, code); }

ItemObjc::ItemObjc() : DescriptorItem(kItemObjc) {}
ItemObjc::~ItemObjc() = default;

std::unique_ptr<DescriptorItem> MakeItem(int32_t kind) {
  switch (kind) {
    case kItemalis: return std::make_unique<Itemalis>();
    case kItembool: return std::make_unique<Itembool>();
    case kItemdoub: return std::make_unique<Itemdoub>();
    case kItemenum: return std::make_unique<Itemenum>();
    case kItemlong: return std::make_unique<Itemlong>();
    case kItemobj: return std::make_unique<Itemobj>();
    case kItemObjc: return std::make_unique<ItemObjc>();
    case kItemTEXT: return std::make_unique<ItemTEXT>();
    case kItemtype: return std::make_unique<Itemtype>();
    case kItemUntF: return std::make_unique<ItemUntF>();
    case kItemVlLs: return std::make_unique<ItemVlLs>();
    // An unknown kind, including the -1 of a failed lookup, yields null, so callers check the kind
    // before using the object.
    default: return nullptr;
  }
}

std::unique_ptr<RefItem> MakeRef(int32_t form) {
  switch (form) {
    case kRefClss: return std::make_unique<RefClss>();
    case kRefEnmr: return std::make_unique<RefEnmr>();
    case kRefindx: return std::make_unique<Refindx>();
    case kRefname: return std::make_unique<Refname>();
    case kRefprop: return std::make_unique<Refprop>();
    case kRefrele: return std::make_unique<Refrele>();
    default: return nullptr;
  }
}

}  // namespace tessela::protocol
