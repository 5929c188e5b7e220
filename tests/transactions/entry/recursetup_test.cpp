// The recurrence window and its preview, headless over a real document: the templates'
// layout; the entry window's Recurring box opening it on a new sales invoice (its default
// start a month after the invoice, the schedule written under the number the invoice gets,
// cancelling putting the box back); choosing a weekday with a number above 3; the
// avoid-weekends box cleared for every day or every other day; an existing schedule shown
// and stored again unchanged; a reminder's window; and the preview's dates.
#include "transactions/entry/recursetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "helpers/trnsavefill.h"
#include "lists/stringlist.h"
#include "model/business/names.h"
#include "lists/stringlistpane.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "posting/reminders/recurrence.h"
#include "posting/recurringbook.h"
#include "transactions/entry/trnform_fixture.h"

namespace recursetup_test {

using namespace qs_test;
using R = CRecurSetup;

class RecurSetupTest : public TrnWindowTest {
 protected:
  void SetUp() override {
    // The fixture's clock, before the document is made: its periods end in March 2024.
    SetClockToday(clock, Day(20, 3, 2024));
    TrnWindowTest::SetUp();
    InstallRecurrenceWindow();
    BookOptions options;
    options.transactions = 0;
    options.names = 0;
    GenerateBook(options);
    AddDebtor("ACME");
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  }
  void TearDown() override {
    CloseWindow();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    ResetModalStack();
    gModal = false;
    CMessage::defaultStart = 0;
    TrnWindowTest::TearDown();
  }

  // The window as the messages list opens it for a reminder (the owner stands in for the
  // list), or as the entry window opens it for the transaction's schedule.
  R* OpenOn(CSelection* messages, CBureaucrat* owner, int32_t transaction = 0) {
    gTrnSeqHACK = transaction;
    window = new R;
    DetectDisposal(window);
    if (!window->IForm(R::kForm, messages, owner)) {
      ForgetDisposal(window);
      window = nullptr;
    }
    return window;
  }
  static CSelection* Messages(int32_t ref) {
    CSelection* messages = CSelection::New(kMessageFile, "messages");
    messages->Search(kSearchNew, CMessage::kRef, kRelEqual, ref);
    return messages;
  }
  void CloseWindow() {
    if (window && !Disposed(window)) window->Dispose();
    if (window) ForgetDisposal(window);
    window = nullptr;
  }
  // The user's click: the control changes, then the window hears of it.
  void Check(int16_t item, bool on) {
    window->SetCheck(item, on);
    window->ItemHit(item);
  }
  void Radio(int16_t item) {
    window->SetRadio(item);
    window->ItemHit(item);
  }
  void Type(int16_t item, int32_t value) {
    window->SetLong(item, value);
    window->ItemHit(item);
  }
  void TypeDate(int16_t item, tDate date) {
    window->SetDate(item, int32_t(date));
    window->ItemHit(item);
  }
  void Choose(int16_t item) {
    window->SelectMenuItem(R::kDayPopup, item);
    window->ItemHit(R::kDayPopup);
  }
  bool Shown(int16_t item) { return window->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return window->GetPane(item)->IsEnabled(); }
  double Most(int16_t item) { return dynamic_cast<CXEditText*>(window->GetPane(item))->maximum; }
  std::string Title() {
    Str255 title;
    window->window->GetTitle(title);
    return PToStd(title);
  }
  std::vector<std::string> LayoutFaults(int16_t number, CForm& form) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(form, formTemplate));
  }

  ScriptedRunLoop loop;
  R* window = nullptr;
};

TEST(RecurrenceTemplates, TheAuthoredFormsPassTheLayoutCheck) {
  for (int16_t number : {R::kForm, CRecurPreview::kForm, int16_t(6618)}) {
    SCOPED_TRACE(number);
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr);
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  }
}

TEST(RecurrenceSuffixes, OrdinalSuffixesFollowTheLastDigitsButTheTeens) {
  const std::vector<std::pair<int, const char*>> cases = {
      {1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {10, "th"}, {11, "th"}, {12, "th"}, {13, "th"},
      {21, "st"}, {22, "nd"}, {23, "rd"}, {31, "st"}, {100, "th"}, {101, "st"}, {111, "th"}, {127, "th"}};
  for (const auto& [number, suffix] : cases) EXPECT_STREQ(OrdinalSuffix(number), suffix) << number;
}

// The Recurring box of a new invoice opens the window on the schedule the invoice will
// have: a month after its date, the reminder's text hidden; OK writes the schedule and the
// saved invoice is recurring under it.
TEST_F(RecurSetupTest, TheRecurringBoxOfANewInvoiceWritesItsScheduleUnderTheNumberItGets) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  TypeInvoice(form, "ACME", "", 2);
  form->SetDate(trnitem::kDate, int32_t(Day(15, 1, 2024)));
  const int32_t expected = int32_t(form->selection->NextSequenceNumber());
  struct Seen {
    bool opened = false, messageShown = true, reverseShown = false, reverseEnabled = true, okEnabled = false;
    tDate start = 0;
    int32_t day = 0, months = 0;
    std::string title;
  } seen;
  loop.steps.push_back([&] {
    auto* shown = dynamic_cast<R*>(ModalStackForm(stateTOS - 1));
    if (!shown) return;
    window = shown;
    DetectDisposal(window);
    seen.opened = true;
    seen.title = Title();
    seen.messageShown = Shown(R::kMessage) || Shown(R::kMessageLabel);
    seen.reverseShown = Shown(R::kReverse);
    seen.reverseEnabled = Enabled(R::kReverse);  // only for a one-time copy
    seen.start = tDate(window->GetDate(R::kStart));
    seen.day = window->GetLong(R::kNumber);
    seen.months = window->GetLong(R::kMonths);
    seen.okEnabled = Enabled(R::kOK);
    Radio(R::kXTimes);
    Type(R::kTimes, 3);
    window->ItemHit(R::kOK);
  });
  form->SetCheck(trnitem::kRecurring, true);
  form->ItemHit(trnitem::kRecurring);
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.title, "Define Recurring Transaction...");
  EXPECT_FALSE(seen.messageShown);
  EXPECT_TRUE(seen.reverseShown);
  EXPECT_FALSE(seen.reverseEnabled);
  EXPECT_EQ(DateString(seen.start), "15/2/2024");
  EXPECT_EQ(seen.day, 15);
  EXPECT_EQ(seen.months, 1);
  EXPECT_TRUE(seen.okEnabled);
  EXPECT_TRUE(Disposed(window));
  EXPECT_TRUE(form->IsSet(trnitem::kRecurring));
  EXPECT_EQ(CMessage::defaultStart, 0u);

  std::vector<StoredMessage> messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 1u);
  // Until the save another window may take the number: the schedule waits under a key no
  // transaction has and that no pass copies.
  EXPECT_LT(messages[0].ref, -1);
  EXPECT_EQ(messages[0].nextDate, Day(15, 2, 2024));
  EXPECT_TRUE(messages[0].r.XTimes);
  EXPECT_EQ(messages[0].r.X, 3);
  EXPECT_TRUE(messages[0].r.NMonthly);
  EXPECT_EQ(messages[0].r.Day, 15);

  ASSERT_TRUE(Accept(form));
  const StoredTransaction saved = RecurringBookTransaction(uint32_t(expected));
  EXPECT_TRUE(saved.recurring);
  EXPECT_EQ(saved.name, "ACME");
  EXPECT_EQ(RecurringBookMessages().at(0).ref, expected);
}

// Cancelled, the box is clear again and nothing is written; the button of a box already
// set leaves it set.
TEST_F(RecurSetupTest, CancellingPutsTheBoxBackAndWritesNothing) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  TypeInvoice(form, "ACME", "", 2);
  auto cancel = [&] {
    if (auto* shown = dynamic_cast<R*>(ModalStackForm(stateTOS - 1))) shown->HitCancel();
  };
  loop.steps.push_back(cancel);
  form->SetCheck(trnitem::kRecurring, true);
  form->ItemHit(trnitem::kRecurring);
  EXPECT_TRUE(loop.steps.empty()) << "the window did not open";
  EXPECT_FALSE(form->IsSet(trnitem::kRecurring));
  EXPECT_TRUE(RecurringBookMessages().empty());

  form->SetCheck(trnitem::kRecurring, true);
  loop.steps.push_back(cancel);
  form->ItemHit(trnitem::kRecurrence);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_TRUE(form->IsSet(trnitem::kRecurring));
  // Clearing the box opens nothing.
  loop.steps.push_back(cancel);
  form->SetCheck(trnitem::kRecurring, false);
  form->ItemHit(trnitem::kRecurring);
  EXPECT_EQ(loop.steps.size(), 1u);
  loop.steps.clear();
}

// Choosing Tuesday with the number at 5 makes it the first Tuesday of every month: the
// number 1, limited to 1 to 3, the monthly box ticked, the start moved to the Tuesday.
TEST_F(RecurSetupTest, ChoosingAWeekdayWithANumberAboveThreeStartsAtTheFirst) {
  ASSERT_NE(OpenOn(Messages(0), app), nullptr);
  EXPECT_EQ(Title(), "Reminder Message");
  for (int16_t item : {R::kReverse, R::kReverseFrame, R::kReverseNote}) EXPECT_FALSE(Shown(item)) << item;
  EXPECT_TRUE(Shown(R::kMessage));
  Check(R::kMonthly, false);
  Choose(R::kPlainDay);
  EXPECT_EQ(Most(R::kNumber), 127);
  Type(R::kNumber, 5);
  EXPECT_EQ(window->GetFieldString(R::kSuffix), "th");
  TypeDate(R::kStart, Day(20, 3, 2024));
  Choose(R::kMonday + 1);  // Tuesday
  EXPECT_EQ(window->GetLong(R::kNumber), 1);
  EXPECT_EQ(Most(R::kNumber), 3);
  EXPECT_EQ(window->GetFieldString(R::kSuffix), "st");
  EXPECT_TRUE(window->IsSet(R::kMonthly));
  EXPECT_TRUE(Enabled(R::kMonths));
  const tRecurrenceRec& r = window->Recurrence();
  EXPECT_EQ(r.DayOfWeek, 3);
  EXPECT_FALSE(r.NDaily);
  EXPECT_TRUE(r.NMonthly);
  EXPECT_EQ(r.Day, 1);
  // The first Tuesday of March 2024 is the 5th.
  EXPECT_EQ(DateString(tDate(window->GetDate(R::kStart))), "5/3/2024");
  // Back to a plain day with the monthly box: a day of the month, 1 to 31.
  Choose(R::kPlainDay);
  EXPECT_EQ(Most(R::kNumber), 31);
}

// Every day or every other day cannot keep off weekends: with the monthly box clear and the
// number at 2 the box is cleared, and the schedule stored does not move its dates.
TEST_F(RecurSetupTest, EveryOtherDayClearsAvoidWeekendsAndTheScheduleKeepsItsDates) {
  ASSERT_NE(OpenOn(Messages(0), app), nullptr);
  Choose(R::kPlainDay);
  Check(R::kMonthly, false);
  Type(R::kNumber, 3);
  TypeDate(R::kStart, Day(23, 3, 2024));  // a Saturday
  Check(R::kAvoidWeekends, true);
  EXPECT_TRUE(window->IsSet(R::kAvoidWeekends));
  Str255 friday;
  NumberFormatter().FmtDtoP(1, Day(22, 3, 2024), friday);
  EXPECT_EQ(window->GetFieldString(R::kActualStart), "Actual Start: " + PToStd(friday));
  EXPECT_FALSE(Shown(R::kPastWarning));
  Type(R::kNumber, 2);
  EXPECT_FALSE(window->IsSet(R::kAvoidWeekends));
  EXPECT_FALSE(window->Recurrence().AvoidWeekends);
  Check(R::kAvoidWeekends, true);  // ticked again, it does not hold
  EXPECT_FALSE(window->IsSet(R::kAvoidWeekends));
  EXPECT_EQ(window->GetFieldString(R::kActualStart), "");
  window->SetFieldString(R::kMessage, "Water the plants");
  window->ItemHit(R::kMessage);
  window->ItemHit(R::kOK);
  EXPECT_TRUE(Disposed(window));
  const std::vector<StoredMessage> messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].ref, 0);
  EXPECT_EQ(messages[0].text, "Water the plants");
  EXPECT_EQ(messages[0].nextDate, Day(23, 3, 2024));
  EXPECT_FALSE(messages[0].r.AvoidWeekends);
  EXPECT_TRUE(messages[0].r.NDaily);
  EXPECT_FALSE(messages[0].r.NMonthly);
  EXPECT_EQ(messages[0].r.Day, 2);
}

// A start before today warns; a one-time schedule disables the pattern, offers the
// reversal and stores its one date.
TEST_F(RecurSetupTest, AOneTimeReversingScheduleStoresItsDate) {
  const uint32_t invoice = AddTemplate("JN", "J1", "", Day(31, 1, 2024), {{"4000-", 0, 100}, {"1000-", 100, 0}});
  ASSERT_NE(OpenOn(Messages(int32_t(invoice)), nullptr, int32_t(invoice)), nullptr);
  TypeDate(R::kStart, Day(1, 3, 2024));
  EXPECT_TRUE(Shown(R::kPastWarning));
  Radio(R::kOnce);
  for (int16_t item : {R::kNumber, R::kDayPopup, R::kMonthly, R::kStart, R::kForever, R::kPreview})
    EXPECT_FALSE(Enabled(item)) << item;
  EXPECT_TRUE(Enabled(R::kOnceDate));
  EXPECT_TRUE(Enabled(R::kReverse));
  EXPECT_FALSE(Shown(R::kPastWarning));
  TypeDate(R::kOnceDate, Day(1, 4, 2024));
  Check(R::kReverse, true);
  window->ItemHit(R::kOK);
  const std::vector<StoredMessage> messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].ref, int32_t(invoice));
  EXPECT_TRUE(messages[0].r.Once);
  EXPECT_EQ(messages[0].nextDate, Day(1, 4, 2024));
  CSelection* stored = Messages(int32_t(invoice));
  auto* message = new CMessage;
  message->IRecord(stored);
  stored->FirstRecord();
  message->Read();
  EXPECT_TRUE(message->RReverse());
  message->Dispose();
  stored->Dispose();
}

// An existing schedule comes back into the window as it was stored, and OK with nothing
// touched stores it unchanged.
TEST_F(RecurSetupTest, AnExistingScheduleIsShownAndStoredAgainUnchanged) {
  const uint32_t invoice = AddTemplate("DI", "INV1", "ACME", Day(31, 1, 2024), {{"4000-", 0, 100}});
  tRecurrenceRec r{};
  r.NDaily = 0;
  r.NMonthly = 1;
  r.LastDay = 1;
  r.DayOfWeek = 6;  // the last Friday
  r.N = 2;
  r.Day = 1;
  r.AvoidWeekends = 1;
  r.endDate = Day(31, 12, 2024);
  AddSchedule(invoice, r, Day(26, 4, 2024));
  const std::vector<StoredMessage> before = RecurringBookMessages();
  ASSERT_NE(OpenOn(Messages(int32_t(invoice)), nullptr, int32_t(invoice)), nullptr);
  EXPECT_TRUE(window->IsSet(R::kLast));
  EXPECT_FALSE(Enabled(R::kNumber));
  EXPECT_EQ(window->SelectedMenuItem(R::kDayPopup), R::kMonday + 4);
  EXPECT_TRUE(window->IsSet(R::kMonthly));
  EXPECT_EQ(window->GetLong(R::kMonths), 2);
  EXPECT_TRUE(window->IsSet(R::kUntil));
  EXPECT_EQ(window->GetDate(R::kEndDate), int32_t(Day(31, 12, 2024)));
  EXPECT_TRUE(window->IsSet(R::kAvoidWeekends));
  EXPECT_TRUE(Enabled(R::kEndDate));
  EXPECT_FALSE(Enabled(R::kTimes));
  window->ItemHit(R::kOK);
  const std::vector<StoredMessage> after = RecurringBookMessages();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].sequence, before[0].sequence);
  EXPECT_EQ(after[0].nextDate, before[0].nextDate);
  EXPECT_EQ(DateString(after[0].r.startDate), DateString(before[0].r.startDate));
  EXPECT_EQ(after[0].r.LastDay, 1);
  EXPECT_EQ(after[0].r.DayOfWeek, 6);
  EXPECT_EQ(after[0].r.N, 2);
  EXPECT_EQ(after[0].r.AvoidWeekends, 1);
  EXPECT_EQ(DateString(after[0].r.endDate), "31/12/2024");
}

// The preview lists the dates the pass would make, moved off weekends, and stops at fifty
// for a schedule that never ends.
TEST_F(RecurSetupTest, ThePreviewListsTheDatesAndStopsAtFifty) {
  ASSERT_NE(OpenOn(Messages(0), app), nullptr);
  Choose(R::kPlainDay);
  Check(R::kMonthly, true);
  Type(R::kNumber, 15);
  TypeDate(R::kStart, Day(15, 6, 2024));  // a Saturday
  Check(R::kAvoidWeekends, true);
  Radio(R::kXTimes);
  Type(R::kTimes, 3);
  std::vector<std::vector<std::string>> lists;
  auto read = [&] {
    auto* preview = dynamic_cast<CRecurPreview*>(ModalStackForm(stateTOS - 1));
    if (!preview) return;
    auto* pane = dynamic_cast<CStringListPane*>(preview->GetPane(CRecurPreview::kList));
    std::vector<std::string> lines;
    if (pane)
      for (int32_t n = 1; n <= pane->List()->Count(); ++n) lines.push_back(pane->List()->Text(n));
    lists.push_back(lines);
    EXPECT_EQ(LayoutFaults(CRecurPreview::kForm, *preview), std::vector<std::string>{});
    preview->HitDefault();
  };
  loop.steps.push_back(read);
  window->ItemHit(R::kPreview);
  Radio(R::kForever);
  loop.steps.push_back(read);
  window->ItemHit(R::kPreview);
  ASSERT_EQ(lists.size(), 2u);
  auto shown = [](tDate date) {
    Str255 text;
    NumberFormatter().FmtDtoP(1, date, text);
    return PToStd(text);
  };
  EXPECT_EQ(lists[0], (std::vector<std::string>{shown(Day(14, 6, 2024)), shown(Day(15, 7, 2024)),
                                                 shown(Day(15, 8, 2024))}));
  ASSERT_EQ(lists[1].size(), 52u);
  EXPECT_EQ(lists[1][49], shown(Day(14, 7, 2028)));  // the 15th a Saturday
  EXPECT_EQ(lists[1][50], "");
  EXPECT_EQ(lists[1][51], "ad nauseam...");
  EXPECT_FALSE(Disposed(window)) << "the preview leaves the window open";
}

// The built windows, in both of their uses, pass the layout check.
TEST_F(RecurSetupTest, TheBuiltWindowsPassTheLayoutCheck) {
  ASSERT_NE(OpenOn(Messages(0), app), nullptr);
  EXPECT_EQ(LayoutFaults(R::kForm, *window), std::vector<std::string>{});
  CloseWindow();
  ASSERT_NE(OpenOn(Messages(77), nullptr, 77), nullptr);
  EXPECT_EQ(LayoutFaults(R::kForm, *window), std::vector<std::string>{});
}

}  // namespace recursetup_test
