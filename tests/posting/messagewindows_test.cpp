// The reminder windows over a real document, headless: the messages of the day titled with
// their date, the arrow keys walking the days each showing what the day's selection gives;
// a kept reminder ticked every day until its box is clicked clear, after which the advance
// moves it on; a refused lock beeping and changing nothing; the next-date column, with the
// dashes of a recurrence that has ended; a reminder deleted in the messages list leaving
// the messages of the day; the follow-up command by kind; and the saved texts written by
// their record form.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/business/servicerecords.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/reminders/messagewindows.h"
#include "posting/reminders/recurrence.h"
#include "posting/recurringbook.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

extern int16_t gClicks;

namespace qs_test {
namespace {

constexpr int kLeftArrow = 28, kRightArrow = 29;

// A reminder as the user or the program leaves one.
struct Reminder {
  std::string text;
  tDate start = 0;
  int16_t kind = 0;
  bool keep = false;
  bool once = true;    // else every month on the start's day, for ever
  int32_t ref = 0;     // -1 a saved text
};

class MessageWindows : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    SetClockToday(clock, kToday);
    ASSERT_TRUE(folder.Made());
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    InstallMessageWindows();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    app->CloseAll(false);
    gStartupHooks = StartupHooks();
    ClearClassMakers();
    gClicks = 0;
    FileListFixture::TearDown();
  }

  static uint32_t Add(const Reminder& r) {
    return AddRecord<CMessage>(kMessageFile, [&](CMessage& m) {
      tRecurrenceRec recurrence;
      recurrence.NDaily = 1;
      recurrence.Day = uint8_t(DayOf(r.start));
      recurrence.Type = int8_t(r.kind);
      if (r.once) {
        recurrence.Once = recurrence.XTimes = 1;
        recurrence.X = 1;
      } else {
        recurrence.NMonthly = 1;
        recurrence.N = 1;
        recurrence.Forever = 1;
      }
      m.WDescription(recurrence);
      m.WStartDate(r.start);
      m.WEndDate(r.once ? r.start : 0);
      m.WNextDate(r.ref < 0 ? CMessage::kSavedTextDate : r.start);
      m.WKeep(r.keep);
      m.WReference(r.ref);
      Str255 text;
      StdToP(r.text, text);
      m.WMessage(text);
    });
  }
  static StoredMessage Stored(uint32_t sequence) {
    for (const StoredMessage& m : RecurringBookMessages())
      if (m.sequence == sequence) return m;
    return {};
  }
  static bool Exists(uint32_t sequence) { return Stored(sequence).sequence == sequence; }

  // The sequence numbers of the rows, in row order.
  static std::vector<uint32_t> Rows(CFileList* window) {
    std::vector<uint32_t> rows;
    CSelection* shown = window->selection;
    for (int32_t row = 0; row < window->pane->list->rows; ++row) {
      shown->SeekToIndex(row);
      rows.push_back(shown->SequenceNumber());
    }
    return rows;
  }
  // What the day's selection gives, in sequence order.
  static std::vector<uint32_t> Due(tDate date) {
    CSelection* due = CSelection::New(kMessageFile, "");
    SelectMessages(due, date);
    std::vector<uint32_t> found;
    for (due->FirstRecord(); !due->EndSelection(); due->NextRecord()) found.push_back(due->SequenceNumber());
    due->Dispose();
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::string Title(CForm* form) {
    Str255 title;
    form->window->GetTitle(title);
    return PToStd(title);
  }
  static std::string LongDate(tDate date) {
    Str255 text;
    NumberFormatter().FmtDtoP(1, date, text);
    return PToStd(text);
  }
  static CMessageListPane* Pane(CFileList* window) { return static_cast<CMessageListPane*>(window->pane->list); }
  static std::string Cell(CFileList* window, int32_t row, int16_t field) {
    CMessageListPane* pane = Pane(window);
    const int16_t column = window->pane->FieldToColumn(field);
    pane->PrepareLine(row);
    Str255 text;
    pane->GetText(row, column, text);
    return PToStd(text);
  }
  static bool Ticked(CFileList* window, int32_t row) {
    Pane(window)->PrepareLine(row);
    return Pane(window)->Message()->RKeep();
  }
  // A click in the middle of the row's Keep box.
  static void ClickKeep(CFileList* window, int32_t row) {
    CMessageListPane* pane = Pane(window);
    const LongRect box = pane->KeepBoxRect(row);
    ASSERT_GT(box.right, box.left);
    gClicks = 1;
    pane->DoClick(LongPoint{(box.top + box.bottom) / 2, (box.left + box.right) / 2}, nullptr);
  }
  // The reminders' daily advance as a save on that day runs it.
  static void Advance(tDate date) {
    StSessionTransaction operation(kTransModifyRecord);
    CSelection* messages = CSelection::New(kMessageFile, "");
    RecalcMessages(messages, date, false);
    messages->Dispose();
  }
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }

  const tDate kToday = Day(20, 3, 2024);
  TempFolder folder{"messagewindows"};
};

TEST_F(MessageWindows, ADayWithoutRemindersIsEmptyAndTheArrowsWalkTheDays) {
  const uint32_t tomorrow = Add({"Ring the bank", Day(21, 3, 2024)});
  const uint32_t later = Add({"Order paper", Day(23, 3, 2024), 0, false, false});
  Add({"A saved text", 0, 0, false, true, -1});

  CMessageList* motd = OpenMessagesOfTheDay();
  ASSERT_NE(motd, nullptr);
  EXPECT_EQ(gMOTDList, motd);
  EXPECT_EQ(Title(motd), "Messages for " + LongDate(kToday));
  EXPECT_TRUE(Rows(motd).empty());

  // Each day shows what the day's selection gives; the saved text never.
  struct Step {
    int key;
    tDate day;
    std::vector<uint32_t> rows;
  };
  const Step steps[] = {
      {kRightArrow, Day(21, 3, 2024), {tomorrow}},        {kRightArrow, Day(22, 3, 2024), {tomorrow}},
      {kRightArrow, Day(23, 3, 2024), {tomorrow, later}}, {kLeftArrow, Day(22, 3, 2024), {tomorrow}},
      {kLeftArrow, Day(21, 3, 2024), {tomorrow}},         {kLeftArrow, Day(20, 3, 2024), {}},
      {kLeftArrow, Day(19, 3, 2024), {}},
  };
  for (const Step& step : steps) {
    motd->DoKeyDown(step.key, nullptr);
    EXPECT_EQ(motd->date, step.day);
    EXPECT_EQ(Title(motd), "Messages for " + LongDate(step.day));
    EXPECT_EQ(Sorted(Rows(motd)), step.rows) << LongDate(step.day);
    EXPECT_EQ(Sorted(Rows(motd)), Due(step.day)) << LongDate(step.day);
  }
  // The month's end and the year's carry over.
  motd->ShowDate(Day(31, 12, 2024));
  motd->DoKeyDown(kRightArrow, nullptr);
  EXPECT_EQ(motd->date, Day(1, 1, 2025));

  // Command 2002 brings the open window forward rather than making a second.
  EXPECT_EQ(OpenMessagesOfTheDay(), motd);
  motd->Close(false);
  EXPECT_EQ(gMOTDList, nullptr);
}

TEST_F(MessageWindows, AKeptReminderIsTickedEveryDayUntilClearedAndThenMovesOn) {
  const uint32_t kept = Add({"Check the float", kToday, 0, true});
  const uint32_t notice = Add({"3 recurring transactions created", kToday, 5});
  CMessageList* motd = OpenMessagesOfTheDay();
  ASSERT_NE(motd, nullptr);
  ASSERT_EQ(Sorted(Rows(motd)), (std::vector<uint32_t>{kept, notice}));
  const int32_t keptRow = Rows(motd)[0] == kept ? 0 : 1;
  EXPECT_TRUE(Ticked(motd, keptRow));
  // A system message has no box: a click where it would be changes nothing.
  const int32_t noticeRow = 1 - keptRow;
  const LongRect box = Pane(motd)->KeepBoxRect(noticeRow);
  gClicks = 1;
  EXPECT_FALSE(Pane(motd)->InSpecialTracking(LongPoint{(box.top + box.bottom) / 2, (box.left + box.right) / 2}));

  // Days on, the kept reminder stays due and ticked; the one-time notice has gone.
  for (int day = 21; day <= 23; ++day) {
    Advance(Day(day, 3, 2024));
    motd->ShowDate(Day(day, 3, 2024));
    ASSERT_EQ(Rows(motd), (std::vector<uint32_t>{kept})) << day;
    EXPECT_TRUE(Ticked(motd, 0)) << day;
  }
  EXPECT_FALSE(Exists(notice));

  // Another user holding the record: the click beeps and the box stays ticked.
  SetLockGrant([](const CSelection*, int32_t record) { return record < 0; });
  const int beeps = Beeps();
  ClickKeep(motd, 0);
  SetLockGrant(nullptr);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_TRUE(Stored(kept).keep);

  // Cleared by its box, in the document at once; the next advance moves it on, and being
  // once only it ends.
  ClickKeep(motd, 0);
  EXPECT_FALSE(Stored(kept).keep);
  EXPECT_FALSE(Ticked(motd, 0));
  Advance(Day(24, 3, 2024));
  motd->ShowDate(Day(24, 3, 2024));
  EXPECT_TRUE(Rows(motd).empty());
  EXPECT_FALSE(Exists(kept));
}

TEST_F(MessageWindows, TheNextDateColumnShowsTheNextOccurrenceOrDashesOnceEnded) {
  const uint32_t monthly = Add({"Pay the rent", Day(15, 3, 2024), 0, false, false});
  const uint32_t once = Add({"Renew the lease", Day(18, 3, 2024)});
  CMessageList* motd = OpenMessagesOfTheDay();
  ASSERT_NE(motd, nullptr);
  const std::vector<uint32_t> rows = Rows(motd);
  ASSERT_EQ(Sorted(rows), (std::vector<uint32_t>{monthly, once}));
  Str255 april;
  ShortDate(Day(15, 4, 2024), april);
  for (int32_t row = 0; row < 2; ++row) {
    const std::string next = Cell(motd, row, CMessage::kNextDate);
    EXPECT_EQ(next, rows[size_t(row)] == monthly ? PToStd(april) : std::string(CMessageListPane::kEndedText));
  }
  // The text and the Keep box follow, third.
  EXPECT_EQ(motd->pane->ColumnToField(0), CMessage::kMessage);
  EXPECT_EQ(motd->pane->ColumnToField(1), CMessage::kNextDate);
  EXPECT_EQ(motd->pane->ColumnToField(2), CMessage::kKeep);
}

TEST_F(MessageWindows, ADeletedReminderLeavesTheMessagesOfTheDay) {
  const uint32_t first = Add({"Back up the books", kToday});
  const uint32_t second = Add({"Post the invoices", kToday});
  const uint32_t schedule = Add({"", kToday, 0, false, false, 4242});  // a recurring transaction's
  CMessageList* motd = OpenMessagesOfTheDay();
  CMsgList* list = OpenMessagesList();
  ASSERT_NE(motd, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(gMessagesList, list);
  EXPECT_EQ(Title(list), "Messages");
  // Every reminder, and no schedule of a transaction.
  ASSERT_EQ(Sorted(Rows(list)), (std::vector<uint32_t>{first, second}));
  ASSERT_EQ(Sorted(Rows(motd)), (std::vector<uint32_t>{first, second}));
  EXPECT_EQ(list->bar != nullptr, gFormHooks.makeToolbar != nullptr);

  const int32_t row = Rows(list)[0] == first ? 0 : 1;
  list->pane->list->SetSelect(row, false, true);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  list->DoCommand(3010);
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(schedule));
  EXPECT_EQ(Rows(list), (std::vector<uint32_t>{second}));
  EXPECT_EQ(Rows(motd), (std::vector<uint32_t>{second}));

  // Show all selects the reminders again.
  Add({"Call the auditor", Day(1, 4, 2024)});
  list->DoCommand(3099);
  EXPECT_EQ(list->pane->list->rows, 2);
  list->Close(false);
  EXPECT_EQ(gMessagesList, nullptr);
}

TEST_F(MessageWindows, TheFollowUpOpensOnlyForMessagesThatNameOne) {
  Add({"Mr Smith", kToday, 0});
  CMessageList* motd = OpenMessagesOfTheDay();
  ASSERT_NE(motd, nullptr);
  CMessageListPane* pane = Pane(motd);
  // None highlighted, or a user's reminder: a beep.
  int beeps = Beeps();
  pane->DoCommand(CMessageListPane::kFollowUpCommand);
  EXPECT_EQ(Beeps(), ++beeps);
  pane->SetSelect(0, false, true);
  pane->DoDoubleClick(nullptr);
  EXPECT_EQ(Beeps(), ++beeps);
  EXPECT_EQ(pane->RowKind(0), 0);
}

TEST_F(MessageWindows, ASavedTextIsWrittenWithItsMarksAndStepsToTheNext) {
  const uint32_t saved = Add({"Thank you for your order.", 0, 0, false, true, -1});
  Add({"Not a saved text", kToday});
  CSelection* texts = CSelection::New(kMessageFile, "");
  texts->Search(kSearchNew, CMessage::kRef, kRelEqual, int32_t(-1));
  ASSERT_EQ(texts->RecordsInSelection(), 1);

  // A new text through the record form, as the list's New opens it.
  auto* form = new CMessageForm;
  ASSERT_TRUE(form->IForm(CMessageForm::kForm, nullptr, nullptr));
  form->SetTextCString(CMessageForm::kTextItem, "Payment is due within 30 days.");
  form->ItemHit(CMessageForm::kTextItem);
  form->ItemHit(CMessageForm::kOKItem);
  texts->Search(kSearchNew, CMessage::kRef, kRelEqual, int32_t(-1));
  ASSERT_EQ(texts->RecordsInSelection(), 2);
  bool found = false;
  for (texts->FirstRecord(); !texts->EndSelection(); texts->NextRecord()) {
    if (texts->SequenceNumber() == saved) continue;
    const StoredMessage m = Stored(texts->SequenceNumber());
    EXPECT_EQ(m.text, "Payment is due within 30 days.");
    EXPECT_EQ(m.nextDate, CMessage::kSavedTextDate);
    EXPECT_EQ(m.ref, -1);
    found = true;
  }
  EXPECT_TRUE(found);
  texts->Dispose();
  // Saved texts never fall due.
  EXPECT_EQ(Due(Day(31, 12, 2039)).size(), 1u);

  // Their list shows them alone; Edit and Duplicate want one highlighted.
  auto* list = new CEditSavedMessages;
  CRecord* record = list->Prepare();
  ASSERT_TRUE(list->IForm(CEditSavedMessages::kForm, record, nullptr));
  EXPECT_EQ(list->pane->list->rows, 2);
  EXPECT_FALSE(list->GetPane(CEditSavedMessages::kEditItem, 0)->IsEnabled());
  list->pane->list->SetSelect(0, false, true);
  list->ItemHit(CEditSavedMessages::kListItem);
  EXPECT_TRUE(list->GetPane(CEditSavedMessages::kEditItem, 0)->IsEnabled());
  EXPECT_TRUE(list->GetPane(CEditSavedMessages::kDeleteItem, 0)->IsEnabled());
  list->Close(false);
}

}  // namespace
}  // namespace qs_test
