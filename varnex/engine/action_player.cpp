/*
 * Replays a recorded effect by turning each command's parsed record back into host objects and
 * playing its event. Both public entry points wrap their cancel source in a lambda and share one
 * loop, which takes the commands one at a time: processor hook, build, play, processor hook. The
 * builders call each other for nested data and leave every host object they make in one list that
 * lives as long as the player, so the handles they return are borrowed. Failures travel as
 * exceptions up to the loop, which turns operation codes into the return value.
 */
#include "engine/action_player.h"

#include <cstring>

#include "engine/run_log.h"
#include "engine/shared_names.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace varnex {

namespace frame = tessela::frame;

namespace {

// Inclusive bound: a host reporting 12 gets no processor, one reporting 13 does.
constexpr int32_t kFirstMajorVersionWithReselect = 13;
constexpr size_t kMessageCapacity = 1024;

// Data the player cannot express to the host ('alis' items, list elements other
// than integers, references, objects and texts, unknown reference forms).
[[noreturn]] void Unsupported() { throw frame::HostError::FromOperation(1); }

}  // namespace

// Length is counted in bytes, so 'Rds ' is packed as a code only with its trailing space, while
// "gaussianBlur" (12 bytes) is looked up by the host. The unsigned casts keep a byte above 0x7F
// from becoming negative where char is signed.
TypeID ToTypeID(const std::string& text) {
  if (text.size() == 4) {
    return TS_FOURCC(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]),
                     static_cast<unsigned char>(text[2]), static_cast<unsigned char>(text[3]));
  }
  TypeID id = 0;
  frame::ActionControl().StringIDToTypeID(text.c_str(), &id);
  return id;
}

// ---------------------------------------------------------------------------
// CS6ActionProcessor
// ---------------------------------------------------------------------------

void CS6ActionProcessor::BeforeCommand(const Action& command) {
  // A duplicate is recognised by its descriptor's class ID, not by the command's event. The ID has
  // to be taken before the play, while the copy does not exist yet.
  if (!command.descriptor || command.descriptor->classID != "Dplc") return;
  for (const DescriptorItem* item : command.descriptor->items) {
    // "null" here is a four-letter key text; null pointers in the item list are a separate case
    // and are skipped.
    if (item == nullptr || item->kind != kItemobj || item->key != "null") continue;
    const auto& reference = static_cast<const Itemobj*>(item)->reference;
    for (const RefItem* element : reference) {
      if (element != nullptr && element->form == kRefEnmr && element->classID == "Dcmn") {
        documentID_ = DocumentID();
        return;
      }
    }
  }
}

void CS6ActionProcessor::AfterCommand(const Action& command) {
  // Reached only after a successful play, because a failed one throws first. The remembered ID is
  // kept after the close, until another matching duplicate replaces it.
  if (!command.descriptor || command.descriptor->classID != "Cls ") return;
  // Nothing was remembered: there is no document to go back to.
  if (documentID_ == 0) return;
  const auto& descriptors = frame::Descriptors();
  frame::ReferenceOwner reference;
  // A failed step here returns quietly, so an error code from reselecting does not fail a command
  // that has already played.
  if (frame::References().Make(reference.out()) != 0) return;
  if (frame::References().PutIdentifier(reference.get(), code::classDocument,
                                        static_cast<uint32_t>(documentID_)) != 0)
    return;
  frame::DescriptorOwner descriptor;
  if (descriptors.Make(descriptor.out()) != 0) return;
  if (descriptors.PutReference(descriptor.get(), code::keyNull, reference.get()) != 0) return;
  frame::DescriptorOwner result;
  frame::ActionControl().Play(result.out(), code::eventSelect, descriptor.get(), kDialogSilent);
}

// ---------------------------------------------------------------------------
// ActionPlayer
// ---------------------------------------------------------------------------

ActionPlayer::FreeItem::~FreeItem() {
  // Each builder fills just one of the three handles, and all stay null if making the object
  // failed. The catch matters because an exception leaving a destructor would end the process.
  try {
    if (descriptor != nullptr) frame::Descriptors().Free(descriptor);
    if (reference != nullptr) frame::References().Free(reference);
    if (list != nullptr) frame::Lists().Free(list);
  } catch (const frame::HostError&) {
    // The suite was acquired when the object was made; nothing to do if it is gone.
  }
}

ActionPlayer::ActionPlayer() {
  if (HostMajorVersion() >= kFirstMajorVersionWithReselect) {
    ownedProcessor_ = std::make_unique<CS6ActionProcessor>();
    processor_ = ownedProcessor_.get();
  }
}

ActionPlayer::~ActionPlayer() {
  // The raw pointer only borrows what ownedProcessor_ holds, so it is cleared first and never
  // dangles.
  processor_ = nullptr;
  ownedProcessor_.reset();
  frees_.clear();
}

int16_t ActionPlayer::PlayEffect(const ActionSet& effect, const bool* cancelFlag) {
  // The flag is read through the pointer on each call, so a change made while the effect runs is
  // seen before the next command. A null pointer means the run cannot be cancelled.
  return Play(effect, [cancelFlag] { return cancelFlag != nullptr && *cancelFlag; });
}

int16_t ActionPlayer::PlayEffect(const ActionSet& effect, CancelCallback cancel, void* callbackData) {
  return Play(effect, [cancel, callbackData] { return cancel != nullptr && cancel(callbackData); });
}

template <typename ShouldCancel>
int16_t ActionPlayer::Play(const ActionSet& effect, ShouldCancel shouldCancel) {
  const int32_t count = effect.commands.Count();
  for (int32_t i = 0; i < count; ++i) {
    // Asked before each slot, even a null or disabled one, but not after the last: a cancel raised
    // during the final command still returns 0.
    if (shouldCancel()) return 1;
    const Action* command = effect.commands.Get(i);
    if (command == nullptr) continue;
    try {
      PlayCommand(*command);
    } catch (const frame::HostError& error) {
      if (!error.isOperationCode()) throw;
      const auto code = static_cast<int16_t>(error.code());
      // Steps count from 1 and include skipped slots, so a failure at index 2 of 5 commands is
      // logged as step 3 of 5.
      LogError("Step %d of %d returned %d", i + 1, count, static_cast<int>(code));
      return code;
    }
  }
  return 0;
}

void ActionPlayer::PlayCommand(const Action& command) {
  // A disabled command leaves before the processor sees it, so a disabled duplicate does not
  // change the remembered document.
  if (!command.enabled) return;
  if (processor_ != nullptr) processor_->BeforeCommand(command);
  PIActionDescriptor descriptor = nullptr;
  if (command.descriptor) descriptor = BuildDescriptor(*command.descriptor);

  const auto& control = frame::ActionControl();
  TypeID event = 0;
  // Events are looked up as string IDs even when four characters long, unlike keys, and a failed
  // lookup stops the effect instead of yielding 0.
  frame::CheckOp(control.StringIDToTypeID(command.event.c_str(), &event));

  frame::DescriptorOwner result;
  const SPErr code = control.Play(result.out(), event, descriptor,
                                  command.withDialog ? kDialogDisplay : kDialogDontDisplay);
  if (code != 0) {
    char message[kMessageCapacity] = "";
    // The host's own text is logged before the throw, so it precedes the step line written by the
    // loop.
    if (result && GetMessage(result.get(), message, sizeof message) == 0 && message[0] != '\0')
      LogError("%s", message);
    throw frame::HostError::FromOperation(code);
  }
  // The result is let go before the hook, which may play another event.
  result.reset();
  if (processor_ != nullptr) processor_->AfterCommand(command);
}

// The record's class ID is not written here; for a nested object the caller passes it along with
// the finished descriptor.
PIActionDescriptor ActionPlayer::BuildDescriptor(const DescriptorRecord& record) {
  const auto& d = frame::Descriptors();
  auto owned = std::make_unique<FreeItem>();
  frame::CheckOp(d.Make(&owned->descriptor));
  PIActionDescriptor descriptor = owned->descriptor;
  // Ownership moves to the player before any item is put, so a throw halfway through still leaves
  // the object to be freed. The raw handle is copied first because the move empties owned.
  frees_.push_back(std::move(owned));

  for (const DescriptorItem* item : record.items) {
    if (item == nullptr) continue;
    const TypeID key = ToTypeID(item->key);
    switch (item->kind) {
      case kItembool:
        frame::CheckOp(d.PutBoolean(descriptor, key, static_cast<const Itembool*>(item)->value ? 1 : 0));
        break;
      case kItemdoub:
        frame::CheckOp(d.PutFloat(descriptor, key, static_cast<const Itemdoub*>(item)->value));
        break;
      case kItemenum: {
        const auto* e = static_cast<const Itemenum*>(item);
        frame::CheckOp(d.PutEnumerated(descriptor, key, ToTypeID(e->enumType), ToTypeID(e->value)));
        break;
      }
      case kItemlong:
        frame::CheckOp(d.PutInteger(descriptor, key, static_cast<const Itemlong*>(item)->value));
        break;
      case kItemobj:
        frame::CheckOp(d.PutReference(descriptor, key, BuildReference(*static_cast<const Itemobj*>(item))));
        break;
      case kItemObjc: {
        const auto* o = static_cast<const ItemObjc*>(item);
        if (!o->object) Unsupported();
        const TypeID cls = ToTypeID(o->object->classID);
        frame::CheckOp(d.PutObject(descriptor, key, cls, BuildDescriptor(*o->object)));
        break;
      }
      case kItemTEXT:
        frame::CheckOp(d.PutString(descriptor, key, static_cast<const ItemTEXT*>(item)->text.c_str()));
        break;
      case kItemtype:
        frame::CheckOp(d.PutClass(descriptor, key, ToTypeID(static_cast<const Itemtype*>(item)->classID)));
        break;
      case kItemUntF: {
        const auto* u = static_cast<const ItemUntF*>(item);
        frame::CheckOp(d.PutUnitFloat(descriptor, key, ToTypeID(u->unit), u->value));
        break;
      }
      case kItemVlLs:
        frame::CheckOp(d.PutList(descriptor, key, BuildList(*static_cast<const ItemVlLs*>(item))));
        break;
      default:
        Unsupported();
    }
  }
  return descriptor;
}

PIActionReference ActionPlayer::BuildReference(const Itemobj& item) {
  const auto& r = frame::References();
  auto owned = std::make_unique<FreeItem>();
  frame::CheckOp(r.Make(&owned->reference));
  PIActionReference reference = owned->reference;
  frees_.push_back(std::move(owned));

  for (const RefItem* element : item.reference) {
    if (element == nullptr) continue;
    const TypeID cls = ToTypeID(element->classID);
    switch (element->form) {
      case kRefClss:
        frame::CheckOp(r.PutClass(reference, cls));
        break;
      case kRefEnmr: {
        const auto* e = static_cast<const RefEnmr*>(element);
        frame::CheckOp(r.PutEnumerated(reference, cls, ToTypeID(e->enumType), ToTypeID(e->value)));
        break;
      }
      case kRefindx:
        // The cast to unsigned wraps a negative index: -1 would reach the host as 4294967295.
        frame::CheckOp(r.PutIndex(reference, cls, static_cast<uint32_t>(static_cast<const Refindx*>(element)->index)));
        break;
      case kRefname:
        frame::CheckOp(r.PutName(reference, cls, static_cast<const Refname*>(element)->name.c_str()));
        break;
      case kRefprop:
        frame::CheckOp(r.PutProperty(reference, cls, ToTypeID(static_cast<const Refprop*>(element)->property)));
        break;
      case kRefrele:
        frame::CheckOp(r.PutOffset(reference, cls, static_cast<const Refrele*>(element)->offset));
        break;
      default:
        Unsupported();
    }
  }
  return reference;
}

PIActionList ActionPlayer::BuildList(const ItemVlLs& item) {
  const auto& l = frame::Lists();
  auto owned = std::make_unique<FreeItem>();
  frame::CheckOp(l.Make(&owned->list));
  PIActionList list = owned->list;
  frees_.push_back(std::move(owned));

  for (const DescriptorItem* element : item.elements) {
    if (element == nullptr) continue;
    switch (element->kind) {
      case kItemlong:
        frame::CheckOp(l.PutInteger(list, static_cast<const Itemlong*>(element)->value));
        break;
      case kItemobj:
        frame::CheckOp(l.PutReference(list, BuildReference(*static_cast<const Itemobj*>(element))));
        break;
      case kItemObjc: {
        const auto* o = static_cast<const ItemObjc*>(element);
        if (!o->object) Unsupported();
        const TypeID cls = ToTypeID(o->object->classID);
        frame::CheckOp(l.PutObject(list, cls, BuildDescriptor(*o->object)));
        break;
      }
      case kItemTEXT:
        frame::CheckOp(l.PutString(list, static_cast<const ItemTEXT*>(element)->text.c_str()));
        break;
      default:
        // Lists take fewer kinds than descriptors: a 'doub' 2.5 is accepted as a descriptor item
        // but throws here. Since building comes before playing, the command's event is then not
        // sent at all.
        Unsupported();
    }
  }
  return list;
}

}  // namespace varnex
