// The messages of the day and the messages list, and how they join the program: the list
// windows' registry makes them for commands 2002 and 2001 and keeps one of each, and the
// start-up's messages of the day come here.
#include <string>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
#include "framework/views/appimages.h"
#include "framework/views/hierlist.h"
#include "framework/views/picture.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/listwindows.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/servicerecords.h"
#include "platform/memory.h"
#include "posting/reminders/messagewindows.h"
#include "posting/reminders/recurrence.h"
#include "schema/schema.h"

CMessageList* gMOTDList = nullptr;
CMsgList* gMessagesList = nullptr;

namespace {

enum : int32_t {
  kFindCommand = 3007, kNewCommand = 3008, kModifyCommand = 3009, kDeleteCommand = 3010,
  kDuplicateCommand = 3011, kSortCommand = 3028, kFindSelectedCommand = 3030, kFindAllCommand = 3099,
};
constexpr int kLeftArrowKey = 28, kRightArrowKey = 29;
constexpr tDateForm kLongDateForm = 1;
// Tab commands of a sidebar carry bit 20 over their number.
constexpr int32_t kTabCommandBit = 0x100000;

bool IsTabCommand(int32_t command) {
  return (command & kTabCommandBit) && (command & 0xFFFFF) != 0 && (command & ~0x1FFFFF) == 0;
}

tDate DayAfter(tDate date, int days) {
  return MakeDate(int16_t(DayOf(date) + days), MonthOf(date), YearOf(date));
}

// The pane of the reminder windows, over the window's selection in its list item.
CRecList* MakeMessagePane(CFileList* window, CRecord* record) {
  auto* pane = new CXRecList;
  pane->paneClass = CMessageListPane::kClass;
  // With a toolbar the counts show under its search field; without one, under the rows.
  pane->IRecList(window, window->listId, window->selection, CFileList::kListItem, !gFormHooks.makeToolbar, false,
                 true, record);
  return pane;
}

CSelection* NewMessageSelection(const char* name) {
  return CSelection::New(kMessageFile, name);
}

CMessage* NewMessageRecord(CSelection* selection) {
  auto* record = new CMessage;
  record->IRecord(selection);
  return record;
}

}  // namespace

// ---- the messages of the day ----

bool CMessageList::IMessageList(tDate when) {
  date = when;
  CSelection* messages = NewMessageSelection("motd");
  SelectMessages(messages, date);
  return IFileList(kForm, kListId, messages, 0, -1, NewMessageRecord(messages));
}

void CMessageList::Setup(CObject* data) {
  // Records are neither added nor changed here: no record tools and no filters.
  commonTools = 0;
  filters = 0;
  pane = MakeMessagePane(this, dynamic_cast<CRecord*>(data));
  if (pane->list) pane->list->SetSelectionMode(CListPane::kSelectable | CListPane::kSingleRow);
  CForm::Setup(data);
  InsertToolbar();
}

void CMessageList::Before(CObject* data) {
  CFileList::Before(data);
  // The rows were selected for the date as the window was made.
  ShowTitle();
}

void CMessageList::ShowTitle() {
  if (!window) return;
  Str255 text;
  NumberFormatter().FmtDtoP(kLongDateForm, date, text);
  window->SetTitleString(("Messages for " + PToStd(text)).c_str());
}

void CMessageList::ShowDate(tDate when) {
  date = when;
  ShowTitle();
  if (!selection || !pane || !pane->list) return;
  CancelSearch();
  PerformTabSearch(selection);
  pane->list->SelectNone();
  RebuildRows(false);
  ContentsChanged();
  pane->list->Refresh();
}

void CMessageList::PerformTabSearch(CSelection* sel) { SelectMessages(sel, date); }

void CMessageList::DoKeyDown(int key, CMachineEvent* event) {
  const bool inSearch = bar && bar->searchField && GetGopher() == bar->searchField;
  const bool modified = event && (event->ModifierKeyWasDown(cmdKey) || event->ModifierKeyWasDown(optionKey) ||
                                  event->ModifierKeyWasDown(controlKey));
  if (!inSearch && !modified && (key == kLeftArrowKey || key == kRightArrowKey)) {
    ShowDate(DayAfter(date, key == kRightArrowKey ? 1 : -1));
    return;
  }
  CFileList::DoKeyDown(key, event);
}

void CMessageList::DoCommand(int32_t command) {
  if (command == kFindAllCommand) return;
  if (command == kTableChanged) {
    ShowDate(date);
    return;
  }
  CFileList::DoCommand(command);
}

void CMessageList::UpdateMenus() {
  CFileList::UpdateMenus();
  Str255 none;
  none[0] = 0;
  AdjustEditMenu(none, false);
  if (!gBartender) return;
  for (int32_t command : {kFindCommand, kNewCommand, kModifyCommand, kDeleteCommand, kDuplicateCommand, kSortCommand,
                          kFindSelectedCommand, kFindAllCommand})
    gBartender->DisableCmd(command);
}

void CMessageList::GetHelpKeywords(StringPtr out) { StdToP("Reminder Messages", out); }

void CMessageList::Dispose() {
  if (gMOTDList == this) gMOTDList = nullptr;
  CFileList::Dispose();
}

CMessageList* LiveMessagesOfTheDay() {
  LivingListWindow(gMOTDList);  // one whose window went from outside forgets itself here
  return gMOTDList;
}

CMessageList* OpenMessagesOfTheDay() {
  if (LiveMessagesOfTheDay()) {
    if (gMOTDList->window) gMOTDList->window->Select();
    return gMOTDList;
  }
  auto* made = new CMessageList;
  if (!made->IMessageList(CurrentDate())) return nullptr;
  gMOTDList = made;
  if (made->window) made->window->Select();
  return made;
}

// ---- the messages list ----

CMsgList::CMsgList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

void CMsgList::Setup(CObject* data) {
  // The toolbar holds the record tools of its own layout, without the common ones.
  commonTools = 0;
  filters = 0;
  pane = MakeMessagePane(this, dynamic_cast<CRecord*>(data));
  if (auto* list = dynamic_cast<CMessageListPane*>(pane->list)) list->modifyOnDoubleClick = 1;
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  if (window) window->SetTitleString("Messages");
  // The sidebar has no tabs: every reminder is the one view.
  InstallSidebar(new CHierNavList);
  if (auto* picture = dynamic_cast<CPicture*>(GetPane(kPictureItem, 0))) {
    const AppImage* image = FindAppImage(CMessageListPane::kUserImage);
    Handle bytes = nullptr;
    if (image && PtrToHand(image->data, &bytes, Size(image->size)) != noErr) bytes = nullptr;
    picture->SetCentred(true);
    picture->SetMacPicture(bytes);
  }
  InsertToolbar();
  // The strip keeps to the sidebar's foot and to the window's bottom.
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
}

void CMsgList::PerformTabSearch(CSelection* sel) {
  sel->Search(kSearchNew, CMessage::kRef, kRelEqual, int32_t(0));
  ApplyCurrentFilter(sel);
}

void CMsgList::DoCommand(int32_t command) {
  SetAlertParams("Reminder Message...");
  if (command == kFindAllCommand || IsTabCommand(command)) {
    if (!selection) return;
    CancelSearch();
    PerformTabSearch(selection);
    RebuildRows(false);
    ContentsChanged();
    Redraw();
    return;
  }
  CTabbedFileList::DoCommand(command);
  // A deleted reminder leaves the messages of the day too.
  if (command == kDeleteCommand && LiveMessagesOfTheDay()) gMOTDList->ShowDate(gMOTDList->date);
}

void CMsgList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Message", noun);
  AdjustEditMenu(noun, highlighted != 1);
}

void CMsgList::Dispose() {
  if (gMessagesList == this) gMessagesList = nullptr;
  CTabbedFileList::Dispose();
}

CMsgList* OpenMessagesList() {
  if (gMessagesList) {
    if (gMessagesList->window) gMessagesList->window->Select();
    return gMessagesList;
  }
  CSelection* reminders = NewMessageSelection("reminders");
  reminders->Search(kSearchNew, CMessage::kRef, kRelEqual, int32_t(0));
  auto* made = new CMsgList;
  if (!made->IFileList(CMsgList::kForm, CMsgList::kListId, reminders, CMsgList::kEntryForm, CMsgList::kEntryClass,
                       NewMessageRecord(reminders)))
    return nullptr;
  gMessagesList = made;
  if (made->window) made->window->Select();
  return made;
}

// ---- joining the program ----

void InstallMessageWindows() {
  RegisterClassMaker(CMessageListPane::kClass, [] { return static_cast<CObject*>(new CMessageListPane); });
  RegisterClassMaker(CMessageForm::kClass, [] { return static_cast<CObject*>(new CMessageForm); });
  RegisterListWindow(CMessageList::kCommand, tListWindow::kMessagesOfTheDay,
                     [](int32_t) -> ListWindow* { return OpenMessagesOfTheDay(); });
  RegisterListWindow(CMsgList::kCommand, kMessageFile, [](int32_t) -> ListWindow* { return OpenMessagesList(); });
  // The start-up and the day's first idle pass show today's messages, in the window
  // already open when there is one.
  gStartupHooks.showMessagesWindow = [] {
    if (gNoGUI || !DocumentIsOpenHere()) return;
    if (LiveMessagesOfTheDay()) gMOTDList->ShowDate(CurrentDate());
    DoApplicationCommand(CMessageList::kCommand);
  };
}
