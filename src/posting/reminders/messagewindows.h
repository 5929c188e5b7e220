// The windows of the reminder messages: the messages of the day (the reminders due on a
// date, command 2002), the messages list (every reminder of the document, command 2001,
// its records edited in the recurrence window) and the saved texts that e-mailed output
// offers, with their record form. The rows of the first two show each reminder's kind by
// an image, its text over two lines, the next date it falls due and, for the user's own
// reminders, a Keep box that a click ticks or clears.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "framework/forms/rform.h"
#include "lists/recordlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "lists/windows/filelist.h"

class CMessage;

// The record list of the reminder windows (list pane class 17).
class CMessageListPane : public CRecordList {
 public:
  static constexpr int16_t kClass = 17;
  // The navigator command that follows up the highlighted system message.
  static constexpr int32_t kFollowUpCommand = 3098;
  static constexpr const char* kUserImage = "ICON401";
  static constexpr const char* kSystemImage = "ICON402";
  static constexpr const char* kContactImage = "ICON403";
  // The text shown for a recurrence that has ended.
  static constexpr const char* kEndedText = "-------";

  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void SetLineHeight() override;
  void GetLineRect(int32_t row, LongRect& rect) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void Draw(const LongRect& area) override;
  void DoDoubleClick(CMachineEvent* event) override;
  bool InSpecialTracking(const LongPoint& point) override;
  void DoSpecialTracking(const LongPoint& point, CMachineEvent* event) override;
  std::string BuildSelectString() override;

  // The square of the row's Keep box in the pane; empty for a row without one (a system
  // message, a column set without Keep).
  LongRect KeepBoxRect(int32_t row);
  // Reads the row's record with its lock and inverts its Keep: false, with a beep and
  // nothing changed, when another user holds the record.
  bool ToggleKeep(int32_t row);
  // The kind (Type) of the row's message.
  int16_t RowKind(int32_t row);

  CMessage* Message() const;

  int32_t pressedRow = -1;  // the row whose box is drawn pressed while the mouse holds it
  // A double click opens the record form (the messages list) rather than the follow-up.
  uint8_t modifyOnDoubleClick = 0;
};

// The messages of the day: the reminders due on the window's date, titled with it; the
// arrow keys move the date a day on or back.
class CMessageList : public CFileList {
 public:
  static constexpr int16_t kForm = 31637;
  static constexpr int16_t kListId = 986;
  static constexpr int32_t kCommand = 2002;

  // Opens the window for the date; false when it did not open.
  bool IMessageList(tDate date);
  // Moves to the date: the title and the rows follow.
  void ShowDate(tDate date);
  void ShowTitle();

  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void GetHelpKeywords(StringPtr out) override;
  void PerformTabSearch(CSelection* sel) override;

  tDate date = 0;
};

// Every reminder of the document (Ref 0), each edited in the recurrence window.
class CMsgList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 24559;
  static constexpr int16_t kListId = 985;
  static constexpr int32_t kCommand = 2001;
  static constexpr int16_t kEntryForm = 5785;  // the recurrence window
  static constexpr int16_t kEntryClass = 2;
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kPictureItem = 3, kStripItem = 4 };

  CMsgList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
};

// The saved message texts (Ref -1), a modal list whose buttons add, edit, duplicate and
// delete them.
class CEditSavedMessages : public CFileList {
 public:
  static constexpr int16_t kForm = 7000;
  static constexpr int16_t kListId = 1492;
  enum : int16_t { kListItem = 1, kDoneItem = 2, kNewItem = 3, kEditItem = 4, kDuplicateItem = 5, kDeleteItem = 6 };

  // Takes a selection of the saved texts; the record over it is the form's data.
  CRecord* Prepare();

  void Setup(CObject* data) override;
  void InsertToolbar() override;
  void ItemHit(int16_t item) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;

 private:
  void EnableButtons();
};

// One saved text (record form 7001, class 27).
class CMessageForm : public CRForm {
 public:
  static constexpr int16_t kForm = 7001;
  static constexpr int16_t kClass = 27;
  enum : int16_t { kOKItem = 1, kCancelItem = 2, kTextItem = 3, kPreviousItem = 4, kNextItem = 5 };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
};

// The open messages of the day and messages list; null when none is open.
extern CMessageList* gMOTDList;
// The open messages of the day, or null; one whose window was destroyed from outside the
// program is let go first.
CMessageList* LiveMessagesOfTheDay();
extern CMsgList* gMessagesList;

// Command 2002: the open messages of the day brought forward, or a new window for today.
CMessageList* OpenMessagesOfTheDay();
// Command 2001: the open messages list brought forward, or a new one.
CMsgList* OpenMessagesList();
// The saved texts, run modally (the e-mail options of printing open it).
void EditSavedMessages();

// Registers the two lists with the list windows, the pane and the record form with the
// window factory, and shows the messages of the day for the start-up.
void InstallMessageWindows();
