// The window and panel bridges. Every call may end the framework window (a director that
// closes, a key that cancels a form), which ends this bridge too: nothing here touches
// the bridge after handing an event or a request on.
#include "framework/bridges/qswindow.h"

#include <memory>
#include <string>

#include "framework/core/application.h"
#include "framework/views/control.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/forms/xedittext.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/qsview.h"
#include "framework/views/window.h"

platform::InputEventRef keySwitchedEvent;
BridgeHooks gBridgeHooks;

namespace {

constexpr uint32_t kAnyModifier = platform::kShiftKeyFlag | platform::kControlKeyFlag |
                                  platform::kOptionKeyFlag | platform::kCommandKeyFlag;

// The characters of a key given a role: Enter types ETX, except that Shift-Enter in a
// window types nothing.
std::string RoleCharacters(int8_t role, bool shift, bool panel) {
  switch (role) {
    case platform::kReturnKeyCode: return "\r";
    case platform::kTabKeyCode: return "\t";
    case platform::kEscapeKeyCode: return "\033";
    default: return shift && !panel ? std::string() : std::string(1, '\003');
  }
}

bool IsAssignableKey(uint16_t keyCode) {
  return keyCode == platform::kReturnKeyCode || keyCode == platform::kTabKeyCode ||
         keyCode == platform::kEscapeKeyCode || keyCode == platform::kEnterKeyCode;
}

}  // namespace

CDirector* QSWindow::Director() const {
  return win ? dynamic_cast<CDirector*>(win->GetSupervisor()) : nullptr;
}

void QSWindow::SendEvent(const platform::InputEventRef& event, const Dispatch& dispatch) {
  keySwitchedEvent = nullptr;
  bool isKey = event->type == platform::kKeyDown || event->type == platform::kKeyUp;
  if (!isKey || !IsAssignableKey(event->keyCode)) {
    dispatch(event);
    keySwitchedEvent = nullptr;
    return;
  }
  int8_t role = FindKeyPref(tKeyCode(event->keyCode));
  if (role == 0) return;  // a key without a role does nothing
  if (role < 0) {
    dispatch(event);
    keySwitchedEvent = nullptr;
    return;
  }
  auto replaced = std::make_shared<platform::InputEvent>(*event);
  replaced->keyCode = uint16_t(role);
  replaced->characters =
      RoleCharacters(role, event->modifierFlags & platform::kShiftKeyFlag, IsPanel());
  keySwitchedEvent = replaced;
  dispatch(replaced);
  keySwitchedEvent = nullptr;
}

bool QSWindow::KeyDown(const platform::InputEventRef& event) {
  // Command with a side arrow that no view took goes to the keyboard's holder: forms step
  // through their tabs with it.
  bool sideArrow = event->keyCode == platform::kLeftArrowKeyCode ||
                   event->keyCode == platform::kRightArrowKeyCode;
  if (sideArrow && (event->modifierFlags & platform::kCommandKeyFlag) && win) {
    CBureaucrat* gopher = CBureaucrat::GetGopher();
    if (!gopher) return false;
    CMachineEvent machineEvent;
    machineEvent.SetMacEvent(event);
    gopher->DoKeyDown(bridge::KeyCharacter(*event), &machineEvent);
    return true;
  }
  // Escape, Return and Enter that no view took go to the window's form, which cancels or
  // presses its default button: a window with nothing holding the keyboard (a list, only
  // buttons) still closes by key.
  bool formKey = event->keyCode == platform::kEscapeKeyCode ||
                 event->keyCode == platform::kReturnKeyCode ||
                 event->keyCode == platform::kEnterKeyCode;
  if (!formKey || !win || (event->modifierFlags & kAnyModifier)) return false;
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  win->DoKeyDown(event->keyCode == platform::kEscapeKeyCode ? kEscapeChar
                 : event->keyCode == platform::kReturnKeyCode ? kReturnChar
                                                              : kEnterChar,
                 &machineEvent);
  return true;
}

bool QSWindow::PerformKeyEquivalent(const platform::InputEventRef& event) {
  uint32_t flags = event->modifierFlags;
  CBureaucrat* gopher = CBureaucrat::GetGopher();
  // Command-Option with a side arrow in an edit field reaches the field as Command with
  // the arrow: a date steps, a form switches tabs.
  constexpr uint32_t kCommandOption = platform::kCommandKeyFlag | platform::kOptionKeyFlag;
  bool sideArrow = event->keyCode == platform::kLeftArrowKeyCode ||
                   event->keyCode == platform::kRightArrowKeyCode;
  if (sideArrow && (flags & kCommandOption) == kCommandOption && gopher &&
      gopher == static_cast<CBureaucrat*>(gEditText)) {
    CMachineEvent machineEvent;
    machineEvent.SetMacEvent(event);
    machineEvent.modifiers = platform::kCommandKeyFlag;
    gopher->DoKeyDown(event->keyCode == platform::kLeftArrowKeyCode ? kLeftArrowChar : kRightArrowChar,
                      &machineEvent);
    return true;
  }
  if (!(flags & platform::kControlKeyFlag)) return false;
  CBureaucrat* target = gopher ? gopher->GetSupervisor() : nullptr;
  if (event->keyCode == platform::kTabKeyCode) {
    if (!target) return false;
    // Control-Tab moves between fields as Command-Tab did on the classic desktop.
    CMachineEvent machineEvent;
    machineEvent.SetMacEvent(event);
    machineEvent.modifiers = platform::kCommandKeyFlag;
    target->DoKeyDown(kTabChar, &machineEvent);
    return true;
  }
  if (!(flags & platform::kShiftKeyFlag)) return false;
  int key = event->characters.empty() ? 0 : static_cast<unsigned char>(event->characters[0]);
  uint16_t code = event->keyCode;
  bool digit = (key >= '1' && key <= '8') || (code >= 18 && code <= 25);
  if (!digit || !target) return false;
  // With Control held the digits type control characters: Shift-6 gives RS, Shift-2 NUL.
  if (key == 30)
    key = '6';
  else if (key == 0)
    key = code + 31;
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  target->DoKeyDown(key, &machineEvent);
  return true;
}

void QSWindow::FlagsChanged(const platform::InputEventRef& event) {
  if (gApplication && gApplication->running && gBridgeHooks.formButtonIdle)
    gBridgeHooks.formButtonIdle(event->modifierFlags & platform::kCommandKeyFlag);
  if (CDirector* director = Director()) {
    int32_t sleep = CApplication::kDawdleSleep;
    director->Dawdle(sleep);
  }
}

void QSWindow::ControlAction(platform::NativeControl& control) {
  // Tabs tell their own bridge; text reports editing, not clicks; a progress bar has no user.
  switch (control.Kind()) {
    case platform::ControlKind::TabView:
    case platform::ControlKind::TextField:
    case platform::ControlKind::TextView:
    case platform::ControlKind::Progress:
      return;
    default:
      break;
  }
  CDirector* director = Director();
  if (control.tag == 0 || !director) return;
  if (auto* pane = dynamic_cast<CControl*>(director->GetPane(int16_t(control.tag))))
    pane->DoGoodClick(1);
}

bool QSWindow::ShouldClose() {
  CWindow* window = win;
  if (CDirector* director = Director()) director->CloseWind(window);
  return false;
}

bool QSPanel::ShouldClose() {
  if (CDirector* director = Director()) director->DoCommand(cmdClose);
  return false;
}

platform::NRect QSWindow::WillResize(const platform::NRect& proposed) {
  if (!win) return proposed;
  platform::NRect accepted = proposed;
  accepted.height = win->ValidateHeight(int32_t(proposed.height));
  return accepted;
}

void QSWindow::DidResize() {
  if (win) win->WindowDidChangeSize();
}

void QSWindow::DidBecomeMain() {
  if (!win) return;
  win->Activate();
  if (gDesktopHooks.killToolTip) gDesktopHooks.killToolTip(true);
}

void QSWindow::DidResignMain() {
  if (win) win->Deactivate();
}

bool QSWindow::CanBecomeMain() {
  return !win || !win->IsFloating();
}

void QSWindow::SheetEnded(int button, void* context) {
  // The toolkit's return codes of the second and third buttons, or buttons counted from 1.
  int16_t number = 1;
  if (button == 1001 || button == 2)
    number = 2;
  else if (button == 1002 || button == 3)
    number = 3;
  if (CDirector* director = Director()) director->SheetClosed(number, context);
}

int16_t QSWindow::PerformDrop(platform::Pasteboard& pasteboard) {
  CDirector* director = Director();
  return director ? director->ReceiveDrag(&pasteboard) : int16_t(-1);
}

void QSWindow::WindowGoes() {
  CWindow* window = win;
  if (!window) return;
  win = nullptr;
  // The native window is being deleted: the framework window must not delete it again.
  window->DetachNativeWindow();
  window->Dispose();  // ends this bridge too
}

void QSPanel::SendEvent(const platform::InputEventRef& event, const Dispatch& dispatch) {
  if (event->type == platform::kLeftMouseDown && win) win->Activate();
  QSWindow::SendEvent(event, dispatch);
}
