// Drives Varnex's dialogs in-process by injecting the events a person's input
// produces (choices picked, text typed, buttons clicked, Escape, the close box),
// once each dialog is running its modal loop. Message boxes are answered without
// being shown, and their texts kept; so is any other dialog that has no script
// (the message window of a log), which is closed at once. A dialog that no script ends is ended after a
// ten seconds and marked, so a test never hangs on it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace varnex_test {

class DialogScripts : public wxModalDialogHook, public wxEvtHandler {
 public:
  using Script = std::function<void(wxDialog&)>;

  DialogScripts() : timer_(this) {
    Bind(wxEVT_TIMER, &DialogScripts::OnTimer, this);
    Register();
  }
  ~DialogScripts() override {
    timer_.Stop();
    Unregister();
  }

  // The script run in the next dialog of this window id; scripts of one id run in turn.
  void On(int id, Script script) { scripts_[id].push_back(std::move(script)); }
  // The answer to the next message box (wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL).
  void Answer(int code) { answers_.push_back(code); }

  std::vector<std::string> messages;  // every message box, in order
  std::vector<int> opened;            // the ids of the other dialogs, in order
  std::vector<std::string> unscripted;  // the texts of dialogs without a script, one string each
  bool endedByTimeout = false;

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      messages.push_back(box->GetMessage().utf8_string());
      if (answers_.empty()) return wxID_OK;
      const int code = answers_.front();
      answers_.pop_front();
      return code;
    }
    opened.push_back(dialog->GetId());
    auto found = scripts_.find(dialog->GetId());
    if (found == scripts_.end() || found->second.empty()) {
      unscripted.push_back(TextsOf(dialog));
      return wxID_CANCEL;
    }
    running_.push_back({dialog, std::move(found->second.front())});
    found->second.pop_front();
    timer_.Start(50);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (running_.empty() || running_.back().dialog != dialog) return;
    if (!running_.empty()) running_.pop_back();
    if (running_.empty()) timer_.Stop();
  }

 private:
  // Every static text and list line under window, one per line. (dynamic_cast, not
  // wxDynamicCast: the latter static_casts before it checks, which the sanitizer
  // rightly reports as undefined for a window of another class.)
  static std::string TextsOf(wxWindow* window) {
    std::string text;
    for (wxWindow* child : window->GetChildren()) {
      if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabel().utf8_string() + "\n";
      if (auto* list = dynamic_cast<wxListCtrl*>(child))
        for (long i = 0; i < list->GetItemCount(); ++i) text += list->GetItemText(i).utf8_string() + "\n";
      text += TextsOf(child);
    }
    return text;
  }

  // The script starts once its dialog has been on screen for a moment (mapped and
  // painted); it runs from the dialog's own event queue, so a dialog it opens runs
  // its modal loop with this timer still ticking.
  void OnTimer(wxTimerEvent&) {
    if (running_.empty()) return;
    Running& top = running_.back();
    ++top.ticks;
    if (top.script && top.ticks >= 3 && top.dialog->IsShownOnScreen()) {
      wxDialog* dialog = top.dialog;
      dialog->CallAfter([dialog, script = std::move(top.script)] { script(*dialog); });
      top.script = nullptr;
    }
    if (top.ticks < 200) return;
    endedByTimeout = true;
    top.dialog->EndModal(wxID_ABORT);
  }

  struct Running {
    wxDialog* dialog;
    Script script;  // empty once started
    int ticks = 0;
  };

  std::map<int, std::deque<Script>> scripts_;
  std::deque<int> answers_;
  std::vector<Running> running_;
  wxTimer timer_;
};

// The events of a person's input, sent through the control that would send them.
template <typename T>
T& Control(wxDialog& dialog, int id) {
  T* control = dynamic_cast<T*>(dialog.FindWindow(id));
  if (control == nullptr) throw std::runtime_error("no control with id " + std::to_string(id));
  return *control;
}

inline void Click(wxDialog& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  (button != nullptr ? button : &dialog)->GetEventHandler()->ProcessEvent(event);
}

inline void Pick(wxDialog& dialog, int id, const wxString& entry) {
  auto& choice = Control<wxChoice>(dialog, id);
  const int at = choice.FindString(entry, true);
  if (at == wxNOT_FOUND) throw std::runtime_error("no entry " + entry.utf8_string());
  choice.SetSelection(at);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetEventObject(&choice);
  event.SetInt(at);
  event.SetString(entry);
  choice.GetEventHandler()->ProcessEvent(event);
}

inline void PickInList(wxDialog& dialog, int id, int at) {
  auto& list = Control<wxListBox>(dialog, id);
  list.SetSelection(at);
  wxCommandEvent event(wxEVT_LISTBOX, id);
  event.SetEventObject(&list);
  event.SetInt(at);
  list.GetEventHandler()->ProcessEvent(event);
}

// SetValue raises the field's own text-changed event, as typing does.
inline void Type(wxDialog& dialog, int id, const wxString& text) { Control<wxTextCtrl>(dialog, id).SetValue(text); }

inline void Tick(wxDialog& dialog, int id, bool on) {
  auto& box = Control<wxCheckBox>(dialog, id);
  box.SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, id);
  event.SetEventObject(&box);
  event.SetInt(on ? 1 : 0);
  box.GetEventHandler()->ProcessEvent(event);
}

inline void PressEscape(wxDialog& dialog) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = WXK_ESCAPE;
  event.SetEventObject(&dialog);
  dialog.GetEventHandler()->ProcessEvent(event);
}

// What the update-UI rules make of a control right now.
inline bool EnabledNow(wxDialog& dialog, int id) {
  dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
  wxWindow* window = dialog.FindWindow(id);
  return window != nullptr && window->IsEnabled();
}

}  // namespace varnex_test
