// Forms with real edit fields and static texts: the fixture form of edit fields built by
// the text makers, a form that records the commands and keys its items send, typing
// through the window as the user does, and the coach tips asked for.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/xedittext.h"
#include "platform/nativetext.h"

namespace qs_test {

class FieldForm : public CForm {
 public:
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    if (log) log->push_back("command " + std::to_string(command));  // outlives the form
    CForm::DoCommand(command);
  }
  void DoKeyDown(int key, CMachineEvent* event) override {
    keys.push_back(key);
    if (log) log->push_back("key " + std::to_string(key));
    CForm::DoKeyDown(key, event);
  }
  std::vector<std::string>* log = nullptr;
  bool ExitTextField(int16_t item) override {
    if (onExit) return onExit(item);
    return CForm::ExitTextField(item);
  }
  std::function<bool(int16_t)> onExit;  // the form's own check of a field being left
  bool GetItemPropertyInfo(int16_t, std::string* choices, std::vector<bool>* states) override {
    if (properties.empty()) return false;
    *choices = properties;
    states->assign(propertyStates.begin(), propertyStates.end());
    return true;
  }
  void ItemPropertyChanged(int16_t item, int16_t property, bool on) override {
    changedProperties.push_back(std::to_string(item) + ":" + std::to_string(property) + (on ? " on" : " off"));
  }
  std::string properties;
  std::vector<uint8_t> propertyStates;
  std::vector<std::string> changedProperties;
  // The commands with this bit pattern for the item.
  int Count(int32_t bits, int16_t item) const {
    int n = 0;
    for (int32_t c : commands)
      if (c == (bits | item)) ++n;
    return n;
  }
  std::vector<int32_t> commands;
  std::vector<int> keys;
};

inline std::vector<std::string>& CoachTips() {
  static std::vector<std::string> tips;
  return tips;
}

class EditFieldTest : public FormTest {
 protected:
  static constexpr int16_t kCode = 1, kDate = 2, kAmount = 3, kCount = 4, kName = 5,
                           kPassword = 6, kLink = 7, kLabel = 8, kNote = 9;

  void SetUp() override {
    FormTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("edit", {"130-fields.txt"});
    InstallTextMakers();
    gEditTextHooks = {};
    CoachTips().clear();
    gFormHooks.displayCoachTip = [](CPane*, const std::string& text) { CoachTips().push_back(text); };
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) {
      CoachTips().push_back(text);
    };
    form = Open<FieldForm>(130);
    ASSERT_TRUE(form);
  }

  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    gEditTextHooks = {};
    FormTest::TearDown();
  }

  CXEditText* Edit(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  platform::NativeTextControl* Native(int16_t item) { return Edit(item)->NativeText(); }

  // An edit field made by the maker from an item text, in the form's window.
  CXEditText* MakeField(const std::string& text, uint8_t type = 0, uint8_t format = 0,
                        int32_t height = 20) {
    tTemplate entry{};
    entry.kind = kItemEditText;
    entry.flags = kItemFlagEnabled | kItemFlagVisible;
    entry.rect = LongRect{230, 20, 230 + height, 200};
    entry.fieldType = type;
    entry.formatNumber = format;
    entry.fontSize = 11;
    entry.text[0] = uint8_t(text.size());
    std::memcpy(entry.text + 1, text.data(), text.size());
    auto* field = dynamic_cast<CXEditText*>(
        gFormItemMakers[kItemEditText](form, 99, entry, form->window));
    made.push_back(field);
    return field;
  }

  // Gives the item the keyboard as Tab or a click would.
  void Enter(int16_t item) { form->GoToField(item); }

  // A key pressed in the form's window.
  void Press(const std::string& characters, uint16_t keyCode = 0, uint32_t modifiers = 0) {
    form->window->GetNativeWindow()->SendEvent(
        platform::MakeKeyEvent(platform::kKeyDown, keyCode, characters, modifiers));
  }
  void Type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      Press(text.substr(i, n));
      i += n;
    }
  }
  void Tab() { Press("\t", platform::kTabKeyCode); }
  void Ticks(int n) { clock.AdvanceNanoseconds(uint64_t(n) * kTick); }
  void Idle() {
    int32_t sleep = 60;
    if (auto* field = dynamic_cast<CXEditText*>(gEditText)) field->Dawdle(sleep);
  }
  std::string Text(int16_t item) { return Edit(item)->GetString(); }
  std::string LastAlert() {
    auto& shown = Alerts().Shown();
    return shown.empty() ? std::string() : shown.back().messageText + shown.back().informativeText;
  }

  FieldForm* form = nullptr;
  std::vector<CXEditText*> made;
};

}  // namespace qs_test
