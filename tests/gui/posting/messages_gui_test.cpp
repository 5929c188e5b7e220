// The reminder windows in real windows under Xvfb. In process over a document holding the
// user's reminders (one kept, one too long for a line) and system messages: the messages
// of the day and the messages list as GTK lays them out, passing the layout check, the
// Keep box clicked clear as the X server sends the click, and a saved text's form. Then
// the real program: opening a document with reminders due shows the messages of the day,
// and Messages (command 2001) sent to it shows the list. Pictures are left in the build
// folder.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "gui/app/logwindow_program.h"
#include "gui/framework/layout_faults.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/panes/xiconpane.h"
#include "lists/reclist.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/servicerecords.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "posting/reminders/messagewindows.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace {

struct Reminder {
  const char* text;
  int16_t kind;
  bool keep;
};

// The reminders the windows show, all due today: the user's own (one kept, one too long
// for a line), a contact to call, overdue invoices and the notice of the start-up.
const Reminder kReminders[] = {
    {"Check the petty cash float", 0, true},
    {"Ring the accountant about the quarterly tax return and ask for the depreciation schedule of the new van",
     0, false},
    {"Call Adams & Co (order of 12 chairs)", 2, false},
    {"3 customer invoices are overdue", 3, false},
    {"2 recurring transactions created", 5, false},
};

// Writes the reminders into the open document, one change of its journal.
void WriteReminders(tDate today) {
  StSessionTransaction operation(kTransAddRecord);
  CSelection* selection = CSelection::New(kMessageFile, "");
  auto* message = new CMessage;
  message->IRecord(selection);
  for (const Reminder& r : kReminders) {
    message->New();
    tRecurrenceRec recurrence;
    recurrence.NDaily = recurrence.Once = recurrence.XTimes = 1;
    recurrence.X = recurrence.N = recurrence.DayOfWeek = 1;
    recurrence.Day = uint8_t(DayOf(today));
    recurrence.Type = int8_t(r.kind);
    message->WDescription(recurrence);
    message->WStartDate(today);
    message->WEndDate(today);
    message->WNextDate(today);
    message->WKeep(r.keep);
    message->WReference(0);
    Str255 text;
    StdToP(r.text, text);
    message->WMessage(text);
    message->Write();
  }
  message->Dispose();
  selection->Dispose();
}

}  // namespace

namespace qs_test {
namespace {

class MessagesGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);  // the box's tracking waits in real time
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallListPaneHooks();
    InstallIconPaneHooks();
    InstallToolbar();
    InstallMessageWindows();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    WriteReminders(CurrentDate());
  }
  void TearDown() override {
    if (gMessagesList) gMessagesList->Close(false);
    if (gMOTDList) gMOTDList->Close(false);
    gw::PumpFor(20);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ClearListWindows();
    ClearClassMakers();
    gStartupHooks = StartupHooks();
    gFormHooks = {};
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  // The Keep of the message with that text, as the document holds it.
  static bool KeepOf(const std::string& text) {
    CSelection* selection = CSelection::New(kMessageFile, "");
    selection->AllRecords();
    auto* message = new CMessage;
    message->IRecord(selection);
    bool keep = false;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      message->Read();
      Str255 stored;
      message->RMessage(stored);
      if (PToStd(stored) == text) keep = message->RKeep();
    }
    message->Dispose();
    selection->Dispose();
    return keep;
  }

  TempFolder folder{"messages-gui"};
};

TEST_F(MessagesGui, TheMessagesOfTheDayAndTheListLayOutAndTheKeepBoxTakesAClick) {
  CMessageList* motd = OpenMessagesOfTheDay();
  ASSERT_NE(motd, nullptr);
  ShowFormWindow(*motd);
  std::vector<std::string> faults = BuiltInFormFaults(*motd, CMessageList::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  CMessageListPane* pane = static_cast<CMessageListPane*>(motd->pane->list);
  ASSERT_EQ(pane->rows, 5);
  EXPECT_EQ(motd->bar != nullptr, true);
  EXPECT_NE(motd->bar->GetToolByCmd(CMessageListPane::kFollowUpCommand), nullptr);
  SaveContentPicture(motd->xwindow, "messages-of-the-day.png");

  // The kept reminder's box, clicked where GTK shows it.
  int32_t keptRow = -1;
  for (int32_t row = 0; row < pane->rows; ++row) {
    pane->PrepareLine(row);
    if (pane->Message()->RKeep()) keptRow = row;
  }
  ASSERT_GE(keptRow, 0);
  LongRect box = pane->KeepBoxRect(keptRow);
  pane->FrameToWindR(box);
  ClickContentAt(motd->xwindow, gw::WidgetOf(*pane->nativeView), (box.left + box.right) / 2,
                 (box.top + box.bottom) / 2);
  ASSERT_TRUE(gw::PumpUntil([&] { return !KeepOf(kReminders[0].text); })) << "the click left the box ticked";
  gw::PumpFor(100);
  SaveContentPicture(motd->xwindow, "messages-of-the-day-cleared.png");

  // The messages list beside it: every reminder, the sidebar without tabs.
  CMsgList* list = OpenMessagesList();
  ASSERT_NE(list, nullptr);
  ShowFormWindow(*list);
  faults = BuiltInFormFaults(*list, CMsgList::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_EQ(list->pane->list->rows, 5);
  SaveContentPicture(list->xwindow, "messages-list.png");
}

TEST_F(MessagesGui, TheSavedTextsAndTheirFormLayOut) {
  {
    StSessionTransaction operation(kTransAddRecord);
    CSelection* selection = CSelection::New(kMessageFile, "");
    auto* message = new CMessage;
    message->IRecord(selection);
    message->New();
    Str255 text;
    StdToP("Thank you for your order. Payment is due within 30 days of the invoice date.", text);
    message->WMessage(text);
    message->WNextDate(CMessage::kSavedTextDate);
    message->WReference(-1);
    message->Write();
    message->Dispose();
    selection->Dispose();
  }
  auto* list = new CEditSavedMessages;
  CRecord* record = list->Prepare();
  ASSERT_TRUE(list->IForm(CEditSavedMessages::kForm, record, nullptr));
  ShowFormWindow(*list);
  std::vector<std::string> faults = BuiltInFormFaults(*list, CEditSavedMessages::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_EQ(list->pane->list->rows, 1);
  list->pane->list->SetSelect(0, false, true);
  list->ItemHit(CEditSavedMessages::kListItem);
  gw::PumpFor(100);
  SaveContentPicture(list->xwindow, "saved-messages.png");

  // The highlighted text in its form.
  CSelection* chosen = static_cast<CSelection*>(list->selection->Copy());
  chosen->FirstRecord();
  auto* form = new CMessageForm;
  form->selection = chosen;
  auto* message = new CMessage;
  message->IRecord(chosen);
  form->record = message;
  ASSERT_TRUE(form->IForm(CMessageForm::kForm, chosen, nullptr));
  ShowFormWindow(*form);
  EXPECT_EQ(form->GetFieldString(CMessageForm::kTextItem),
            "Thank you for your order. Payment is due within 30 days of the invoice date.");
  SaveContentPicture(form->xwindow, "saved-message-form.png");
  // The text wraps in its field; GTK's natural width of it unwrapped is no fault of the
  // layout, which is checked with the field empty.
  form->SetTextCString(CMessageForm::kTextItem, "");
  gw::PumpFor(50);
  faults = BuiltInFormFaults(*form, CMessageForm::kForm);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  form->Close(false);
  gw::PumpFor(20);
  list->Close(false);
}

}  // namespace
}  // namespace qs_test

namespace qs_program {
namespace {

class MessagesProgram : public LogWindowProgram {
 protected:
  // The reminders written into the document the program will open, today's.
  void AddReminders() {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_EQ(OpenDocumentFile(document_), noErr);
    WriteReminders(CurrentDate());
    EXPECT_EQ(SaveOpenDocument(), noErr);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    gNoGUI = wasNoGUI;
  }
};

TEST_F(MessagesProgram, OpeningWithRemindersDueShowsTheMessagesOfTheDayAndCommand2001TheList) {
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
  AddReminders();
  auto instance = Start({document_});
  ASSERT_FALSE(WindowOf(*instance, "^Books").empty()) << "no navigator";
  const std::string motd = WindowOf(*instance, "^Messages for ");
  ASSERT_FALSE(motd.empty()) << "the start-up showed no messages of the day";
  Settle(*instance);
  Shot(motd, "messages-program-motd");

  auto command = Start({"--command", "2001"});
  EXPECT_EQ(command->Wait(), 0);
  const std::string list = WindowOf(*instance, "^Messages$");
  ASSERT_FALSE(list.empty()) << "command 2001 showed no messages list";
  qs_gui::SpinFor(0.5);
  Shot(list, "messages-program-list");

  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(instance->Wait(), 0);
}

}  // namespace
}  // namespace qs_program
