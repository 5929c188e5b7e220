// The recurrence window as the messages list's record window, headless over a real
// document: New opens it on a new reminder (its text shown, no reversing box), OK writes the
// reminder and the list shows it; Modify opens it on the reminder to change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "platform/application.h"
#include "posting/reminders/messagewindows.h"
#include "posting/recurringbook.h"
#include "support/tempfolder.h"
#include "transactions/entry/recursetup.h"

namespace qs_test {
namespace {

// The window runs modally inside DoCommand, so each test queues its clicks in the run loop before
// giving the command and checks the stored book after it returns.
class RecurSetupMessagesTest : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    // Sets today to 20 March 2024 before the document is made; the new reminder's expected date,
    // 20 April, is counted from this day.
    SetClockToday(clock, Day(20, 3, 2024));
    ASSERT_TRUE(folder.Made());
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    InstallMessageWindows();
    InstallRecurrenceWindow();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  }
  void TearDown() override {
    // The shared application outlives the fixture, so it must let go of the loop member before
    // that is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    app->CloseAll(false);
    ClearClassMakers();
    ResetModalStack();
    FileListFixture::TearDown();
  }

  TempFolder folder{"recursetupmessages"};
  ScriptedRunLoop loop;
};

TEST_F(RecurSetupMessagesTest, TheMessagesListEditsItsRemindersInTheRecurrenceWindow) {
  CMsgList* list = OpenMessagesList();
  ASSERT_NE(list, nullptr);
  struct Seen {
    // Each flag starts at the opposite of what is expected, so a step that finds some other window
    // and returns early fails the checks below.
    bool reminder = false, messageShown = false, reverseShown = true;
    std::string title;
  } seen;
  // Runs while the window is open, on the topmost modal form; what it sees must be copied out
  // here, before OK ends the window.
  loop.steps.push_back([&] {
    auto* window = dynamic_cast<CRecurSetup*>(ModalStackForm(stateTOS - 1));
    if (!window) return;
    seen.reminder = !window->ForTransaction();
    seen.messageShown = window->GetPane(CRecurSetup::kMessage)->IsVisible();
    seen.reverseShown = window->GetPane(CRecurSetup::kReverse)->IsVisible();
    Str255 title;
    window->window->GetTitle(title);
    seen.title = PToStd(title);
    window->SetFieldString(CRecurSetup::kMessage, "Renew the lease");
    // Setting the text alone does not tell the window; the hit reports the edit, as a user's
    // typing would.
    window->ItemHit(CRecurSetup::kMessage);
    window->ItemHit(CRecurSetup::kOK);
  });
  list->DoCommand(3008);
  ASSERT_TRUE(loop.steps.empty()) << "New opened no recurrence window";
  EXPECT_TRUE(seen.reminder);
  EXPECT_TRUE(seen.messageShown);
  EXPECT_FALSE(seen.reverseShown);
  EXPECT_EQ(seen.title, "Reminder Message");
  std::vector<StoredMessage> stored = RecurringBookMessages();
  ASSERT_EQ(stored.size(), 1u);
  // A reminder belongs to no transaction, so its ref is 0.
  EXPECT_EQ(stored[0].ref, 0);
  EXPECT_EQ(stored[0].text, "Renew the lease");
  EXPECT_EQ(stored[0].nextDate, Day(20, 4, 2024)) << "the same day next month";
  // The open list has picked up the new record without being reopened.
  ASSERT_EQ(list->pane->list->rows, 1);

  // Modify: the window shows the reminder; its change is stored over it.
  loop.steps.push_back([&] {
    auto* window = dynamic_cast<CRecurSetup*>(ModalStackForm(stateTOS - 1));
    if (!window) return;
    EXPECT_EQ(window->GetFieldString(CRecurSetup::kMessage), "Renew the lease");
    window->SetFieldString(CRecurSetup::kMessage, "Renew the lease today");
    window->ItemHit(CRecurSetup::kMessage);
    window->ItemHit(CRecurSetup::kOK);
  });
  // Clears whatever New left selected, so that Modify acts on row 0 alone; the highlight counts
  // rows from 0.
  list->pane->list->SelectNone();
  list->pane->list->Highlight().Select(0);
  list->DoCommand(3009);
  ASSERT_TRUE(loop.steps.empty()) << "Modify opened no recurrence window";
  stored = RecurringBookMessages();
  // Still one record: Modify replaced the reminder and did not add a second.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text, "Renew the lease today");
}

}  // namespace
}  // namespace qs_test
