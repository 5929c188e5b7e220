// The form's lifecycle (Before, accepting, cancelling, the close confirmation) and how the
// keyboard moves between its items: text fields first, then lists, then other controls.
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/control.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "platform/alert.h"

void CForm::Before(CObject*) {
  lastHitItem = 0;
  ValidityCheck();
  int16_t active = FindActiveItemID();
  if (active >= itemCount) GoToFirstField();
  // When no item became the target, the form takes the keyboard itself, except in a floating
  // window, which leaves the keyboard where it is.
  if (target == this && !(window && window->IsFloating())) BecomeGopher();
  // Cleared after the steps above, so nothing they set counts as an edit when the form is later
  // closed.
  changed = 0;
  TellHostBefore(false);
}

void CForm::After() {
  afterDone = 1;
  if (ScriptHost() && gFormScriptHooks.after) gFormScriptHooks.after(this);
  NotifyObservers("After");
}

void CForm::ItemHit(int16_t item) {
  lastHitItem = item;
  ValidityCheck();
  if (ScriptHost() && gFormScriptHooks.itemHit) gFormScriptHooks.itemHit(this, item);
}

void CForm::EnterTextField(int16_t item) {
  if (!suppressValidation && ScriptHost() && gFormScriptHooks.enterField)
    gFormScriptHooks.enterField(this, item, GetFieldString(item));
}

// Only edit texts are judged; an item of another kind, or one without a field, may be left freely.
// ScriptSetFieldValue relies on the false answer to put the old text back.
bool CForm::ExitTextField(int16_t item) {
  MFormField* field = KindOf(item) == kItemEditText ? EditText(item) : nullptr;
  if (field && !field->HoldsValidValue()) {
    platform::Beep();
    return false;
  }
  return true;
}

void CForm::HitDefault() {
  lastHitItem = defaultItem;
  ValidityCheck();
  if (!valid) return;
  // Copied before AcceptForm, which rewrites changed as !valid and would lose whether the user had
  // edited anything.
  gChanged = changed;
  DetectDisposal(this);
  AcceptForm();
  if (Disposed(this)) return;  // its After closed it
  if (valid) {
    gAccepted = true;
    accepted = 1;
    Close(false);
  } else {
    valid = 1;  // the next attempt starts clean
  }
}

// Works in three steps, and each can end with valid at 0: the active field must let go, the
// script's validate hook must agree, then After runs and may still clear valid. A refusal leaves
// changed at 1, so closing the form asks again.
void CForm::AcceptForm() {
  if (gEditText) {
    auto* field = dynamic_cast<MFormField*>(gEditText);
    if (!gEditText->WorksUnder(this) || (field && !field->ExitField())) {
      valid = 0;
      changed = 1;
      return;
    }
  }
  gEditText = nullptr;
  closingCommand |= kClosingAccepted;
  if (ScriptHost() && gFormScriptHooks.validate && !gFormScriptHooks.validate(this)) {
    valid = 0;
    changed = 1;
    return;
  }
  DetectDisposal(this);
  accepted = 1;  // an After that closes the form closes it accepted
  After();
  if (Disposed(this)) return;
  // After may have cleared valid: with valid 0 this gives accepted 0 and changed 1, with valid 1
  // accepted 1 and changed 0.
  accepted = valid;
  changed = !valid;
}

void CForm::HitCancel() {
  CancelForm();
  accepted = 0;
  valid = 1;
  gAccepted = false;
  gChanged = false;
  // Dropped without ExitField, so text that fails its check cannot hold up a cancel.
  gEditText = nullptr;
  BecomeGopher();
  Close(false);
}

void CForm::CancelForm() {
  accepted = 0;
  changed = 0;
  valid = 1;
  if (ScriptHost() && gFormScriptHooks.cancelForm) gFormScriptHooks.cancelForm(this);
}

// Answers whether the caller may go on closing. False also covers a form that is already gone, so
// it does not promise that the form still exists.
bool CForm::ConfirmClose(bool quitting) {
  DetectDisposal(this);
  FinishPendingTyping();  // text typed a moment ago is a change too
  if (Disposed(this)) return false;
  if (!changed) return valid;
  if (window) window->Update();
  Str255 title, why;
  if (window)
    window->GetTitle(title);
  else
    title[0] = 0;
  // The title and this word replace ^0 and ^1 in the alerts: a window titled Budget gives "save
  // the changes to Budget before closing?".
  CopyCtoPstr(quitting ? "quitting" : "closing", why, 255);
  const unsigned char empty[1] = {0};
  ParamText(title, why, empty, empty);
  if (valid) {
    int16_t answer = SimpleAlert("Do you want to save the changes to ^0 before ^1?",
                                 "Your changes will be discarded if you don't save them.", 3,
                                 nullptr, "Save", "Cancel", "Don't Save");
    DetectDisposal(this);
    if (answer == 1)
      AcceptForm();
    else if (answer == 3)
      CancelForm();
    else
      return false;  // Cancel, or no one to ask: nothing is lost
    if (Disposed(this)) return false;  // closed already
    // AcceptForm leaves valid at 0 when a field or script refuses, so a failed save stops the
    // close.
    return valid && !changed;
  }
  int16_t answer = SimpleAlert("Are you sure you want to discard this ^0 before ^1?", "", 3,
                               nullptr, "Discard", "Don't Discard");
  if (answer != 1) return false;
  CancelForm();
  return valid && !changed;
}

// ---- navigation ----

int16_t CForm::FocusClassOf(int16_t item) {
  if (item < 1 || item > itemCount) return 0;
  CPane* pane = items[size_t(item - 1)].pane;
  return pane ? pane->wantsFocus : 0;
}

bool CForm::Candidate(int16_t item, int16_t focusClass) {
  const Item& entry = items[size_t(item - 1)];
  CPane* pane = entry.pane;
  if (!pane || !pane->IsEnabled()) return false;
  // A hidden item never takes the keyboard: the user would type where nothing shows.
  if (!pane->IsVisible()) return false;
  bool option = ModifierKeyIsDown(optionKey);
  auto* field = dynamic_cast<MFormField*>(pane);
  // Holding Option makes Tab stop at fields it normally passes over.
  bool skipped = field && field->SkippedByTab() && !option;
  switch (focusClass) {
    case kFocusText:
      if (entry.kind == kItemEditText) return !skipped;
      return entry.kind == kItemPopup && pane->wantsFocus && !skipped;
    case kFocusList:
      return pane->wantsFocus == kFocusList;
    case kFocusControl:
      if (pane->wantsFocus != kFocusControl) return false;
      if (entry.kind == kItemRadioButton) {
        auto* control = dynamic_cast<CControl*>(pane);
        // Only the chosen radio button takes the keyboard, so Tab passes over the others in its
        // group.
        return control && control->GetValue() != 0;
      }
      return true;
    default:
      return false;
  }
}

// Walks from one end to the other, both included, downward when from is greater: from 3 to 1 tries
// 3, 2, 1. In an empty form from is out of range whichever end is given, and the answer is 0.
int16_t CForm::Search(int16_t focusClass, int16_t from, int16_t to) {
  int16_t step = from <= to ? 1 : -1;
  if (from < 1 || from > itemCount) return 0;
  for (int16_t item = from;; item = int16_t(item + step)) {
    if (item >= 1 && item <= itemCount && Candidate(item, focusClass)) return item;
    if (item == to) return 0;
  }
}

bool CForm::LeaveActiveField() {
  // Text active in another form is left alone and does not block the move.
  if (!gEditText || !gEditText->WorksUnder(this)) return true;
  auto* field = dynamic_cast<MFormField*>(gEditText);
  if (field && !field->ExitField()) return false;
  gEditText = nullptr;
  return true;
}

// Tries the rest of the current class, then the later classes from item 1. With items text, list,
// text, Tab from 1 finds 3; from 3 the search would start at 4, past the end, so the list at 2 is
// next. After the last control TabbedOutOfLastField goes back to the first field.
void CForm::GoToNextField() {
  if (navigating || (!gEditText && !GetGopher())) return;
  int16_t current = FindItemID(GetGopher());
  if (!GetGopher() || current == 0) {
    GoToFirstField();
    return;
  }
  navigating = 1;
  int16_t cls = FocusClassOf(current);
  auto tryClass = [&](int16_t focusClass, int16_t from) {
    int16_t found = from <= itemCount ? Search(focusClass, from, itemCount) : 0;
    if (found) {
      // GoToField can call GoToNextField itself, and that returns at once while navigating is set.
      navigating = 0;
      GoToField(found);
      return true;
    }
    navigating = 0;
    bool handled = TabbedOutOfLastField(focusClass);
    navigating = 1;
    return handled;
  };
  bool done = false;
  if (cls <= kFocusText) {
    done = tryClass(kFocusText, int16_t(current + 1)) || tryClass(kFocusList, 1) ||
           tryClass(kFocusControl, 1);
  } else if (cls == kFocusList) {
    done = tryClass(kFocusList, int16_t(current + 1)) || tryClass(kFocusControl, 1);
  } else {
    done = tryClass(kFocusControl, int16_t(current + 1));
  }
  (void)done;
  navigating = 0;
}

// From text item 1 the search would start at 0, so it is skipped and ShiftTabbedOutOfFirstField
// wraps to the last text field. It answers true for kFocusText, which ends the chain there.
void CForm::GoToPrevField() {
  if (navigating || !GetGopher()) return;
  int16_t current = FindItemID(GetGopher());
  if (current == 0) return;
  navigating = 1;
  auto tryClass = [&](int16_t focusClass, int16_t from) {
    int16_t found = from >= 1 ? Search(focusClass, from, 1) : 0;
    if (found) {
      navigating = 0;
      GoToField(found);
      return true;
    }
    return false;
  };
  auto out = [&](int16_t focusClass) {
    navigating = 0;
    bool handled = ShiftTabbedOutOfFirstField(focusClass);
    navigating = 1;
    return handled;
  };
  int16_t cls = FocusClassOf(current);
  if (cls <= kFocusText) {
    (void)(tryClass(kFocusText, int16_t(current - 1)) || out(kFocusText) ||
           tryClass(kFocusList, itemCount) || out(kFocusList) ||
           tryClass(kFocusControl, itemCount) || out(kFocusControl));
  } else if (cls == kFocusList) {
    (void)(out(kFocusText) || tryClass(kFocusList, int16_t(current - 1)) || out(kFocusList) ||
           tryClass(kFocusControl, itemCount) || out(kFocusControl));
  } else {
    (void)(out(kFocusList) || tryClass(kFocusControl, itemCount) || out(kFocusControl));
  }
  navigating = 0;
}

bool CForm::TabbedOutOfLastField(int16_t focusClass) {
  if (focusClass != kFocusControl) return false;
  GoToFirstField();
  return true;
}

bool CForm::ShiftTabbedOutOfFirstField(int16_t focusClass) {
  if (focusClass != kFocusText) return false;
  GoToLastField();
  return true;
}

void CForm::GoToFirstField() {
  // GoToField comes back here when the pane is disabled or the keyboard has no owner; the flag
  // stops that from recursing without end.
  if (goingToFirst_) return;
  goingToFirst_ = 1;
  int16_t found = 0;
  bool shown = window && window->IsVisible();
  for (int16_t item = 1; item <= itemCount && !found; ++item) {
    int16_t kind = items[size_t(item - 1)].kind;
    if (Candidate(item, kFocusText) && (kind == kItemEditText || shown)) found = item;
  }
  if (!found) found = Search(kFocusList, 1, itemCount);
  for (int16_t item = 1; item <= itemCount && !found; ++item) {
    CPane* pane = items[size_t(item - 1)].pane;
    if (pane && pane->wantsFocus && pane->IsEnabled()) found = item;
  }
  if (found) GoToField(found);
  goingToFirst_ = 0;
}

void CForm::GoToLastField() {
  int16_t found = Search(kFocusText, itemCount, 1);
  if (found) GoToField(found);
}

void CForm::GoToField(int16_t item) {
  if (item < 0 || item > itemCount) return;
  if (item == 0) {
    if (!LeaveActiveField()) return;
    target = this;
    return;
  }
  Item& entry = items[size_t(item - 1)];
  CPane* pane = entry.pane;
  if (!pane || !pane->wantsFocus) {
    GoToNextField();
    return;
  }
  // A field with bad text refuses to be left, and then nothing moves.
  if (!LeaveActiveField()) return;
  if (!pane->IsEnabled()) {
    GoToFirstField();
    return;
  }
  if (entry.kind == kItemEditText && pane->wantsFocus == kFocusText) {
    if (auto* field = dynamic_cast<MFormField*>(pane)) {
      field->Reformat();
      field->EnterField();
    }
    // Only edit texts become gEditText, so LeaveActiveField has nothing to check when the user
    // later leaves a popup or list.
    gEditText = pane;
  }
  target = pane;
  pane->BecomeGopher();
}
