// Plays one effect (a parsed, recorded action) on the host's target document: every
// enabled command's descriptor is rebuilt from the parsed record and its event is
// played through the action control suite.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/shared_names.h"
#include "tessela/host_api.h"
#include "tessela/protocol/action_data.h"

namespace varnex {

// Acts before and after every command a player plays. Objects are deleted as their
// concrete class, never through this base.
class ActionProcessor {
 public:
  virtual void BeforeCommand(const Action& command) = 0;
  virtual void AfterCommand(const Action& command) = 0;

 protected:
  ActionProcessor() = default;
  ~ActionProcessor() = default;
};

// For hosts of major version 13 and above, which leave the duplicate's original
// unselected after an effect duplicates the document, works on the copy and closes
// it: the document the duplicate was made from is selected again after the close.
class CS6ActionProcessor final : public ActionProcessor {
 public:
  void BeforeCommand(const Action& command) override;
  void AfterCommand(const Action& command) override;
  int32_t rememberedDocument() const { return documentID_; }

 private:
  int32_t documentID_ = 0;
};

// The host's ID of an action-data key: a text of exactly four characters is a
// four-character code; any other text is a string ID. A string ID the host cannot
// convert yields whatever the conversion left (0 here).
TypeID ToTypeID(const std::string& text);

class ActionPlayer {
 public:
  // Returns true to stop before the next command.
  using CancelCallback = bool (*)(void* data);

  ActionPlayer();
  ~ActionPlayer();
  ActionPlayer(const ActionPlayer&) = delete;
  ActionPlayer& operator=(const ActionPlayer&) = delete;

  // Plays the effect's commands in order. Returns 0, 1 when cancelled before a
  // command, or the 16-bit code of the first command that failed (the commands after
  // it are not played). A suite the host cannot supply raises its code past the
  // player.
  int16_t PlayEffect(const ActionSet& effect, const bool* cancelFlag = nullptr);
  int16_t PlayEffect(const ActionSet& effect, CancelCallback cancel, void* callbackData);

  ActionProcessor* processor() const { return processor_; }
  // Host objects built so far (kept until the player is destroyed).
  size_t builtObjectCount() const { return frees_.size(); }

  // One host object the player built, freed with the player.
  struct FreeItem {
    PIActionDescriptor descriptor = nullptr;
    PIActionReference reference = nullptr;
    PIActionList list = nullptr;
    FreeItem() = default;
    FreeItem(const FreeItem&) = delete;
    FreeItem& operator=(const FreeItem&) = delete;
    ~FreeItem();
  };

 private:
  template <typename ShouldCancel>
  int16_t Play(const ActionSet& effect, ShouldCancel shouldCancel);
  void PlayCommand(const Action& command);
  PIActionDescriptor BuildDescriptor(const DescriptorRecord& record);
  PIActionReference BuildReference(const Itemobj& item);
  PIActionList BuildList(const ItemVlLs& item);

  std::vector<std::unique_ptr<FreeItem>> frees_;
  ActionProcessor* processor_ = nullptr;
  std::unique_ptr<CS6ActionProcessor> ownedProcessor_;
};

}  // namespace varnex
