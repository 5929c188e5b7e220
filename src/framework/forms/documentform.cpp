// Document windows: a form over a file of its own, with the save question before closing
// and one undoable task.
#include "framework/forms/documentform.h"

#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "framework/core/task.h"
#include "framework/views/window.h"

namespace {
constexpr int16_t kWordsList = 128;  // 1 "quitting", 2 "closing", 3 "Undo ", 4 "Redo "
constexpr int16_t kTaskNamesList = 130;
}  // namespace

// The members are reset before the base opens the form, because CForm::IForm runs Setup and
// Before. Resetting them afterwards would lose a file or task that a subclass installs in those
// steps.
bool CDocumentForm::IForm(int16_t number, CObject* data, CBureaucrat* caller) {
  file = nullptr;
  task = nullptr;
  undone = false;
  openedAt = GetCurrentTicks();
  return CForm::IForm(number, data, caller);
}

void CDocumentForm::Setup(CObject* data) {
  CForm::Setup(data);
  // The window's events are its own: no form script handles them.
  hasScriptHost = 0;
}

void CDocumentForm::Before(CObject* data) {
  CForm::Before(data);
  // A document that has no file yet counts as changed from the start, so closing it asks whether
  // to save.
  if (!file) changed = 1;
  if (window) window->SetWindowModifiedIndicator(changed != 0);
}

void CDocumentForm::Dispose() {
  // The owned objects go first and the base last. Each pointer is cleared once its object is
  // disposed of, and the temporary file is thrown out before its object goes.
  if (file) file->Dispose();
  file = nullptr;
  if (task) task->Dispose();
  task = nullptr;
  if (temporaryFile) {
    temporaryFile->ThrowOut();
    temporaryFile->Dispose();
    temporaryFile = nullptr;
  }
  CForm::Dispose();
}

void CDocumentForm::Notify(CTask* newTask) {
  if (!newTask) return;
  // The history is one task deep, so a new task replaces the old one. The comparison keeps a task
  // that is reported a second time from being disposed of just before it is stored again.
  if (task && task != newTask) task->Dispose();
  task = newTask;
  changed = 1;
  undone = false;
  if (window) window->SetWindowModifiedIndicator(true);
}

void CDocumentForm::DoCommand(int32_t command) {
  switch (command) {
    case kCloseCommand:
      Close(false);
      return;
    case kSaveCommand:
      DoSave();
      return;
    case kSaveAsCommand:
      DoSaveFileAs();
      return;
    case kUndoCommand:
      if (!task) return;
      // The flag makes the one command alternate: the first use calls Undo, the next Redo, the one
      // after Undo again. UpdateUndo then rewords the menu item to match.
      if (undone)
        task->Redo();
      else
        task->Undo();
      undone = !undone;
      UpdateUndo();
      return;
    default:
      CForm::DoCommand(command);
  }
}

void CDocumentForm::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  gBartender->EnableCmd(kSaveAsCommand);
  if (changed) gBartender->EnableCmd(kSaveCommand);
  if (task) {
    UpdateUndo();
    gBartender->EnableCmd(kUndoCommand);
  }
}

void CDocumentForm::UpdateUndo() {
  Str255 text, name;
  // An inactive window gets the bare "Undo " wording, without a task name, whatever the state of
  // its task.
  GetIndStringFromResource(text, kWordsList, active && undone ? 4 : 3);
  if (active && task) {
    GetIndStringFromResource(name, kTaskNamesList, task->GetNameIndex());
    ConcatPStrings(text, name);
  }
  if (gBartender) gBartender->SetCmdText(kUndoCommand, text);
}

bool CDocumentForm::DoSave() {
  if (!file) return DoSaveFileAs();
  return false;
}

void CDocumentForm::GetName(StringPtr name) {
  name[0] = 0;
  if (file)
    file->GetName(name);
  else if (window)
    window->GetTitle(name);
}

// True means only that a name was chosen. Whether the document was written shows in the changed
// flag, which is what AcceptForm looks at.
bool CDocumentForm::DoSaveFileAs() {
  Str255 suggested;
  if (file) {
    file->GetName(suggested);
    ConcatCtoPString(suggested, " copy");
  } else {
    CopyCtoPstr("Untitled", suggested, 255);
  }
  Str255 prompt;
  CopyCtoPstr("Save As:", prompt, 255);
  CFileSpec chosen;
  if (!chosen.AskSave(prompt, suggested, fileType)) return false;
  DoSaveAs(&chosen);
  return true;
}

void CDocumentForm::AcceptForm() {
  if (changed) {
    DoSave();
    // A failed or cancelled save keeps the window open.
    if (changed) {
      valid = 0;
      return;
    }
  }
  CForm::AcceptForm();
}

// Asks only when there are changes. Cancel answers false; Save and Don't Save go through
// AcceptForm and CancelForm, and the close then proceeds only if the form is valid and its changed
// flag has been cleared.
bool CDocumentForm::ConfirmClose(bool quitting) {
  if (changed) {
    if (window) window->Update();
    Str255 name, why;
    GetName(name);
    GetIndStringFromResource(why, kWordsList, quitting ? 1 : 2);
    const unsigned char empty[1] = {0};
    // The alert's ^0 becomes the document's name and ^1 the word for quitting or closing.
    ParamText(name, why, empty, empty);
    if (!valid) return false;
    if (window) window->Select();
    int16_t answer = SimpleAlert(
        "Do you want to save the changes you made in the document \"^0\" before ^1?",
        "Your changes will be lost if you don't save them.", 3, nullptr, "Save", "Cancel",
        "Don't Save");
    // Accepting or cancelling may dispose of the form, so it is watched from here and no member is
    // read until Disposed has been asked.
    DetectDisposal(this);
    if (answer == 1)
      AcceptForm();
    else if (answer == 3)
      CancelForm();
    else
      return false;
    if (Disposed(this)) return false;
  }
  return valid && !changed;
}

// Takes the same button numbers as the alert in ConfirmClose: 1 saves, 3 discards, and any other
// leaves the window open.
void CDocumentForm::SheetClosed(int16_t button, void*) {
  if (button == 1)
    AcceptForm();
  else if (button == 3)
    CancelForm();
  else
    return;
  Close(false);
}

bool CDocumentForm::UseSavedWindowPos(CXDataFile* storage) {
  // A document with a file of its own looks for its window position there; the given storage
  // serves only when it has none.
  return CForm::UseSavedWindowPos(file ? file : storage);
}
