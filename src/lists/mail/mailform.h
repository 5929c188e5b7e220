// CMailForm, the address dialog of e-mailed output: the recipients typed (completed from
// the names' addresses) or added from the names listed, the subject and, when sending
// through SMTP, the message; or one message per record to the names the output is for.
// Its state is the class-wide variables of the e-mail settings, which callers preset
// before a run and read after.
#pragma once

#include <cstdint>

#include "lists/windows/filelist.h"
#include "render/mailsettings.h"

class CMailForm : public CFileList, public CMailFormVariables {
 public:
  static constexpr int16_t kForm = 12000;
  static constexpr int16_t kListID = 800;
  static constexpr int16_t kColumnSet = 803;
  enum : int16_t {
    kTabsItem = 1, kCancelItem = 2, kSubjectItem = 3, kRecipientsItem = 4, kSubjectLabel = 5, kSendItem = 6,
    kToLabel = 7, kAddItem = 8, kNamesItem = 9, kEachContactItem = 10, kEachNote = 11, kMessageItem = 12,
    kEachListNote = 13, kAddListNote = 14, kMessageLabel = 15, kContactLabel = 16, kContactItem = 17,
    kRouteNote = 18, kDoubleClickItem = 99,
  };
  static constexpr int32_t kMostRecipientChars = 1999;
  static constexpr int32_t kMostMessageChars = 20000;

  CMailForm();
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void ModifyHighlight() override;
  void ValidityCheck() override;
  void Dispose() override;
  void UpdateMenus() override {}
  bool ReplaceAllowed() override { return false; }

  // The contact choice a pop-up item stands for, and the item that shows a choice.
  static int32_t ChoiceOfItem(int16_t item);
  static int16_t ItemOfChoice(int32_t choice);
  // The remembered choice, kept in the document.
  static int32_t RememberedChoice();
  static void RememberChoice(int32_t choice);

  // The highlighted names' addresses for the current choice inserted into the recipients.
  void AddHighlightedAddresses();
  bool OnSeparateTab();

 private:
  void ShowTab(int32_t tab);
  void FillContactPopup(int16_t item);
};

// The dialog over all the names; null when it did not open. With modal, in the modal state.
CMailForm* OpenMailForm(bool modal);
// Runs it modally: true when the user chose Send, the variables then holding the choices.
bool RunMailForm();
