// The text field and text view bridges: the native editor's callbacks forwarded to the
// edit field, and its editing commands turned into the field's keys.
#include "framework/bridges/textbridges.h"

#include "framework/forms/completion.h"
#include "framework/forms/form.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/xedittext.h"
#include "platform/alert.h"

QSNSTextBridge::QSNSTextBridge(CXEditText* owner)
    : field(owner), alive_(std::make_shared<bool>(true)) {}

// Handlers keep their own copy of the shared flag, so they can still read it after this bridge has
// been destroyed.
QSNSTextBridge::~QSNSTextBridge() { *alive_ = false; }

void QSNSTextBridge::DrawRect(cairo_t* context, const platform::NRect& dirty) {
  bridge::RedrawEnclosure(field, context, dirty);
}

// Enter may leave another field active, so the answer comes from gEditText afterwards and not from
// the call. Without a field the native control simply takes the focus.
bool QSNSTextBridge::BecomeFirstResponder() {
  if (!field) return true;
  if (gEditText != field) field->Enter();
  return gEditText == field;
}

// Making the view first responder can run field code that ends this bridge, hence the local copy
// of alive_. Once it reads false, neither field nor any other member may be touched, and the click
// counts as handled.
bool QSNSTextBridge::MouseDown(const platform::InputEventRef&, platform::NPoint) {
  std::shared_ptr<bool> alive = alive_;
  if (!field || !field->nativeView) return false;
  if (platform::NativeWindow* window = field->nativeView->Window())
    window->MakeFirstResponder(field->nativeView);
  if (!*alive) return true;
  if (!field->coachTip.empty() && gFormHooks.displayCoachTipAsync)
    gFormHooks.displayCoachTipAsync(field->coachTip, 0);
  bool selectOnClick = gEditTextHooks.singleClickSelect && gEditTextHooks.singleClickSelect();
  // Select everything only if the field did become the active one and the click left a bare
  // insertion point; a selection made by dragging stays.
  if (gEditText == field && selectOnClick && field->CharsSelected() == 0) field->SelectAll();
  return true;
}

bool QSNSTextBridge::RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) {
  if (!field) return false;
  if (gEditText != field) field->Enter();
  bridge::ContextualClick(field, event, where, alive_);
  return true;
}

// Sends the field a key built from an editing command instead of a native event. Callers must have
// checked field. The modifiers are set after SetMacEvent so that the caller's values are the ones
// that stand.
void QSNSTextBridge::Key(int key, uint32_t modifiers) {
  CMachineEvent event;
  event.SetMacEvent(nullptr);
  event.modifiers = modifiers;
  field->DoKeyDown(key, &event);
}

bool QSNSTextBridge::KeyDown(const platform::InputEventRef& event) {
  if (!field || !event) return false;
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  field->DoKeyDown(bridge::KeyCharacter(*event), &machineEvent);
  return true;
}

bool QSNSTextBridge::ScrollWheel(const platform::InputEventRef& event) {
  // A mouse wheel's notches step a date; a touchpad's smooth scrolls do not.
  if (!field || !event || event->deltaY == 0 || event->subtype != 0) return false;
  // Only a date field (type 4) that holds the keyboard steps; otherwise false hands the wheel
  // back.
  if (CBureaucrat::GetGopher() != field || field->fieldType != 4) return false;
  // Only the direction counts: a deltaY of 3 and one of 0.5 both step by 1, and -3 steps by -1.
  field->DoScrollEvent(true, event->deltaY > 0 ? 1 : -1);
  return true;
}

std::string QSNSTextBridge::ToolTip(int32_t userData, platform::NPoint) {
  return bridge::ToolTip(field, userData);
}

// Returns true when the command was dealt with here, even if only by a beep, and false to leave it
// to the native editor. Commands can arrive with no current event, in which case the modifiers are
// 0.
bool QSNSTextBridge::EditingCommand(platform::NativeControl&, const std::string& command) {
  if (!field) return false;
  platform::InputEventRef current = platform::CurrentEvent();
  uint32_t modifiers = current ? current->modifierFlags : 0;
  bool dateField = field->fieldType == 4;
  if (command == "cancelOperation:") {
    Key(kEscapeChar, modifiers);
  } else if (command == "insertParagraphSeparator:" || command == "insertLineBreak:") {
    platform::Beep();
  } else if (command == "insertNewline:") {
    // The Enter key is tested first, so it stays Enter even in a field that takes plain Returns. A
    // newline command with no key event behind it does nothing in other fields, yet still counts
    // as handled.
    if (current && current->keyCode == platform::kEnterKeyCode) {
      Key(kEnterChar, modifiers);
    } else if (field->GetMode() & kEditPlainReturn) {
      field->DoKeyDown(kReturnChar, nullptr);
    } else if (current && (current->type == platform::kKeyDown || current->type == platform::kKeyUp)) {
      Key(current->keyCode == platform::kReturnKeyCode ? kReturnChar : kEnterChar, modifiers);
    }
  } else if (command == "moveUp:" || command == "moveDown:") {
    // A single-line field hands the vertical arrows to its keys: the form moves between
    // fields in item order unless the field keeps them. Lines of text keep them.
    // While a completion matcher serves the field the arrows move its highlight.
    bool matcher = gAutoComplete && gAutoComplete->CompletingField() == field;
    // For example, a multi-line field with kEditArrows set gets the arrow as a key while its text
    // has no returns; once it contains one, the editor moves the caret between lines instead.
    if (field->multiLine && !matcher &&
        (!(field->GetMode() & kEditArrows) || field->ContainsReturns()))
      return false;
    Key(command == "moveUp:" ? kUpArrowChar : kDownArrowChar, modifiers);
  } else if (command == "pageUp:" || command == "pageDown:") {
    if (!(field->GetMode() & kEditArrows)) return false;
    Key(command == "pageUp:" ? kUpArrowChar : kDownArrowChar, modifiers);
  } else if (command == "insertTab:" || command == "insertBacktab:" ||
             command == "insertTabIgnoringFieldEditor:") {
    // Shift is added for a backtab so the field sees a backward Tab whatever the current event's
    // modifiers say.
    Key(kTabChar, command == "insertBacktab:" ? modifiers | platform::kShiftKeyFlag : modifiers);
  } else if (dateField && (command == "moveToBeginningOfLine:" || command == "moveToEndOfLine:")) {
    Key(command == "moveToBeginningOfLine:" ? kLeftArrowChar : kRightArrowChar, modifiers);
  } else if (dateField && (command == "moveWordLeft:" || command == "moveWordRight:")) {
    // Command with an arrow steps the date; the toolkit binds it to a word move.
    Key(command == "moveWordLeft:" ? kLeftArrowChar : kRightArrowChar,
        modifiers | platform::kCommandKeyFlag);
  } else if (command == "cut:" || command == "copy:" || command == "paste:") {
    field->DoCommand(command == "cut:" ? 18 : command == "copy:" ? 19 : 20);
  } else {
    return false;
  }
  return true;
}

// In a single-line text view, Return acts as the down arrow and Shift-Return as the up arrow. The
// key code is not looked at, so Enter does the same when it arrives as insertNewline.
bool QSNSTextView::EditingCommand(platform::NativeControl& control, const std::string& command) {
  // Unless Return starts a line in it (the long-text editor).
  if (field && command == "insertNewline:" && !field->multiLine &&
      !(field->GetMode() & kEditPlainReturn)) {
    platform::InputEventRef current = platform::CurrentEvent();
    bool shift = current && (current->modifierFlags & platform::kShiftKeyFlag);
    Key(shift ? kUpArrowChar : kDownArrowChar, current ? current->modifierFlags : 0);
    return true;
  }
  return QSNSTextBridge::EditingCommand(control, command);
}

platform::TextVerdict QSNSTextBridge::ShouldChangeText(platform::NativeTextControl&,
                                                       const std::string& proposed,
                                                       std::string& replacement) {
  if (!field) {
    platform::Beep();
    return platform::TextVerdict::kRefuse;
  }
  return field->CheckProposedText(proposed, replacement);
}

// Edits by the user reach InitiateTimeout; text set by the program is ignored. While that call
// runs, changing_ makes a nested notification return at once instead of recursing.
void QSNSTextBridge::TextDidChange(platform::NativeTextControl&) {
  if (!field || changing_) return;
  if (field->settingText_) return;
  if (field->inKey_) {
    field->keyChangedText_ = true;  // the key's own handling records the change
    return;
  }
  changing_ = true;
  field->InitiateTimeout();
  changing_ = false;
}
