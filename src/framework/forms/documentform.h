// CDocumentForm, the base of windows that edit a file of their own rather than the
// accounting document (the forms designer, form groups, analyses): it owns the window's
// file, tracks unsaved changes, asks before closing, answers Save, Save As, Close and Undo,
// and keeps one undoable task. Subclasses read and write their own formats.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CFileSpec;
class CTask;
class CXDataFile;

class CDocumentForm : public CForm {
 public:
  static constexpr int32_t kCloseCommand = 4, kSaveCommand = 5, kSaveAsCommand = 6,
                           kUndoCommand = 16;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void AcceptForm() override;
  bool ConfirmClose(bool quitting) override;
  void SheetClosed(int16_t button, void* context) override;
  bool UseSavedWindowPos(CXDataFile* storage) override;
  using CForm::Notify;
  void Notify(CTask* task) override;

  virtual void NewFile() {}
  virtual void OpenFile(CFileSpec* /*spec*/) {}
  // Without a file: Save As. Subclasses write their file and clear the changed flag.
  virtual bool DoSave();
  virtual bool DoSaveAs(CFileSpec* /*spec*/) { return false; }
  virtual void DoRevert() {}
  // Asks for a name; false when cancelled.
  virtual bool DoSaveFileAs();
  // The file's name; without a file the window's title; without a window empty.
  virtual void GetName(StringPtr name);
  virtual void UpdateUndo();

  CXDataFile* file = nullptr;  // owned
  OSType fileType = 0;
  CTask* task = nullptr;       // owned
  bool undone = false;
  CXDataFile* temporaryFile = nullptr;  // owned; deleted with the window
  uint32_t openedAt = 0;
};
