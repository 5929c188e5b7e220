// Recurring transactions and reminder messages in a real document: the copies a pass
// makes (dates, numbers, types, due dates, reversals), what it leaves for later, what it
// does with schedules that cannot go on, the reminders' daily advance, the one-time
// messages, and the start-up, save and period opening that run them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/document/startup.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "model/business/product.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "posting/addrecord.h"
#include "posting/recurring_fixture.h"
#include "posting/reminders/recurrence.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"

namespace qs_test {
namespace {

// Runs recurring passes and message advances against a real document whose today is 20 March 2024,
// and checks what they store. A test writes template transactions and schedules, then starts the
// work through Pass, OpenPeriod, a reopen or RecalcMessages, and reads the book back as plain
// structs. Templates have to be added before the pass, because After tells copies from templates
// only by their higher sequence numbers. The clock, gPeriods, the posting hooks and the recorded
// alerts are shared state that the fixture sets up for each test.
class RecurringTest : public RecurringFixture {
 protected:
  // Due dates in the tests are chosen around this day: a schedule monthly on the 15th from January
  // has three dates due by then, and the current period runs to 31 March.
  void SetUp() override { MakeBook(Day(20, 3, 2024), 3); }

  // Looks at the next DI number without taking it, so a test can compare the series before and
  // after a pass.
  static std::string NextDI() {
    Str255 ref;
    NumberService::Int_GetNextReferenceNumber(kDI, ref, nullptr);
    return PToStd(ref);
  }
  // Takes a number out of the series for a template, so that the copies' numbers can be expected
  // to follow straight on from it.
  static std::string TakeDI() {
    Str255 ref;
    NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr);
    return PToStd(ref);
  }
  // The transactions made after the given sequence number.
  static std::vector<StoredTransaction> After(uint32_t sequence) {
    // The comparison is strict, so pass the sequence of the last transaction added by hand; an
    // earlier one would let later templates count as copies. The result keeps the ascending order
    // of RecurringBookTransactions.
    std::vector<StoredTransaction> made;
    for (StoredTransaction& t : RecurringBookTransactions())
      if (t.sequence > sequence) made.push_back(std::move(t));
    return made;
  }
  // Returns a copy, so a caller may pass a temporary list. An empty result means the schedule or
  // message is no longer stored.
  static std::optional<StoredMessage> Find(const std::vector<StoredMessage>& messages, uint32_t sequence) {
    for (const StoredMessage& m : messages)
      if (m.sequence == sequence) return m;
    return std::nullopt;
  }
  // Joins both texts of each alert, so one search covers the message and its explanation.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
      texts.push_back(alert.messageText + "|" + alert.informativeText);
    return texts;
  }
  // Gives the number of copies made or, when some have to wait for a period, minus (made * 1024 +
  // waiting). The session transaction ends as the function returns, so callers read the book after
  // the pass is finished.
  static int32_t Pass() {
    StSessionTransaction operation(30);
    return CreateRecurringTrans(0, false);
  }
};

// A single credit of 100; AddTemplate adds the receivables line, which is why a copy of it has two
// lines.
const std::vector<TemplateLine> kSale = {{"4000-", 0, 100}};

// By 20 March the dates due are 15 January, 15 February and 15 March, so three copies are made and
// the schedule moves to 15 April.
TEST_F(RecurringTest, AMonthlyScheduleMakesEachDueCopyNumberedFromTheSeries) {
  // Invoices dated after the current period wait, so the count of three holds only if the period
  // reaches the last due date.
  ASSERT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), Day(15, 3, 2024));
  const std::string first = TakeDI();
  const uint32_t templateSeq = AddTemplate("DI", first, "D0", Day(15, 12, 2023), kSale);
  const uint32_t scheduleSeq = AddSchedule(templateSeq, MonthlyOn(15), Day(15, 1, 2024));
  EXPECT_EQ(Pass(), 3);

  const std::vector<StoredTransaction> copies = After(templateSeq);
  ASSERT_EQ(copies.size(), 3u);
  Str255 ref;
  StdToP(first, ref);
  for (size_t i = 0; i < copies.size(); ++i) {
    const StoredTransaction& copy = copies[i];
    // IncrRef changes ref in place, so copy i is compared with the template's number plus i + 1.
    IncrRef(ref, 0, false, 1);
    EXPECT_EQ(DateString(copy.transDate), DateString(Day(15, int(i) + 1, 2024)));
    EXPECT_EQ(copy.ourRef, PToStd(ref)) << "copy " << i;
    EXPECT_EQ(copy.type, "DII");
    EXPECT_EQ(copy.status, "U");
    EXPECT_EQ(copy.recurring, i == 2) << "only the newest copy recurs";
    EXPECT_EQ(copy.gross, 100);
    EXPECT_EQ(copy.period, gPeriods.FindPeriod(copy.transDate, true));
    ASSERT_EQ(copy.lines.size(), 2u) << "the sale and the receivables line added again";
  }
  EXPECT_FALSE(RecurringBookTransaction(templateSeq).recurring);
  // ref holds the third copy's number here; one more step gives the number the series should offer
  // next.
  IncrRef(ref, 0, false, 1);
  EXPECT_EQ(NextDI(), PToStd(ref)) << "the series moved on past the copies";

  const auto messages = RecurringBookMessages();
  const std::optional<StoredMessage> schedule = Find(messages, scheduleSeq);
  ASSERT_TRUE(schedule);
  EXPECT_EQ(DateString(schedule->nextDate), "15/4/2024");
  EXPECT_EQ(DateString(schedule->r.startDate), "15/4/2024");
  // The schedule now names the newest copy as its template, in step with the recurring flag, which
  // left the old template and sits on that copy alone.
  EXPECT_EQ(uint32_t(schedule->ref), copies.back().sequence);

  EXPECT_EQ(Pass(), 0) << "a second pass the same day makes nothing";
  EXPECT_EQ(After(templateSeq).size(), 3u);
}

// A pass is all or nothing: when one store fails, the copies, the flag on the template, the number
// series and the schedule's next date must all be as before, or a retry would skip or repeat a
// date.
TEST_F(RecurringTest, ARefusedWriteTakesThePassBackWhole) {
  const std::string first = TakeDI();
  const uint32_t templateSeq = AddTemplate("DI", first, "D0", Day(15, 12, 2023), kSale);
  AddSchedule(templateSeq, MonthlyOn(15), Day(15, 1, 2024));
  const std::string next = NextDI();
  const auto messagesBefore = RecurringBookMessages();
  // Static, so the captureless lambda below can count in it. It is set to 0 separately because a
  // static's initialiser runs once per process, not once per run of the test.
  static int stores;
  stores = 0;
  // Only the seventh store is refused, with a disk full error. By then the pass has already
  // written records, which makes this a test of undoing and not of failing at the start.
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return ++stores == 7 ? OSErr(dskFulErr) : OSErr(noErr); };
  EXPECT_EQ(Pass(), 0);
  // Cleared before the closing Pass, which has to be able to write its three copies.
  gRecordStoreFault = nullptr;
  EXPECT_GE(stores, 7) << "the refusal came part-way through the pass";
  EXPECT_EQ(After(templateSeq).size(), 0u) << "no copy kept";
  EXPECT_TRUE(RecurringBookTransaction(templateSeq).recurring);
  EXPECT_EQ(NextDI(), next) << "no number taken";
  const auto messagesAfter = RecurringBookMessages();
  ASSERT_EQ(messagesAfter.size(), messagesBefore.size());
  EXPECT_EQ(messagesAfter[0].nextDate, messagesBefore[0].nextDate);
  EXPECT_EQ(Pass(), 3) << "what was due is still due";
}

// Periods hold back invoices but not orders. The clock goes to 20 April while the current period
// still ends on 31 March, so April's invoice is due but has to wait, while April's purchase order
// is made.
TEST_F(RecurringTest, CopiesAfterTheCurrentPeriodWaitForItToOpen) {
  const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  ASSERT_EQ(DateString(periodEnd), "31/3/2024");
  SetClockToday(clock, Day(20, 4, 2024));
  const uint32_t invoice = AddTemplate("DI", "INV1", "D0", Day(15, 1, 2024), kSale);
  const uint32_t invoiceSchedule = AddSchedule(invoice, MonthlyOn(15), Day(15, 2, 2024));
  const uint32_t order = AddTemplate("PO", "PO1", "C0", Day(15, 3, 2024), {{"5000-", 40, 0}});
  AddSchedule(order, MonthlyOn(16), Day(16, 4, 2024));

  // Three made and one waiting come back packed as -(3 * 1024 + 1) = -3073; the negative sign
  // tells this form from a plain count.
  EXPECT_EQ(Pass(), -(3 * 1024 + 1)) << "February and March invoices and April's order; April's invoice waits";
  std::vector<std::string> dates;
  for (const StoredTransaction& t : After(order)) dates.push_back(t.type.substr(0, 2) + " " + DateString(t.transDate));
  EXPECT_EQ(dates, (std::vector<std::string>{"DI 15/2/2024", "DI 15/3/2024", "PO 16/4/2024"}));
  // The schedule stays on the date that waits, so a later pass picks it up again.
  EXPECT_EQ(DateString(Find(RecurringBookMessages(), invoiceSchedule)->nextDate), "15/4/2024");
  EXPECT_TRUE(After(order)[1].recurring) << "the newest invoice copy is the waiting schedule's template";

  // Opening the next period makes what waited, and says so.
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  // The list is rebuilt from all copies, so four entries means the three from before plus the
  // April invoice.
  dates.clear();
  for (const StoredTransaction& t : After(order)) dates.push_back(t.type.substr(0, 2) + " " + DateString(t.transDate));
  EXPECT_EQ(dates.back(), "DI 15/4/2024");
  EXPECT_EQ(dates.size(), 4u);
  bool told = false;
  // Opening the period ran a pass of its own, which leaves a type 5 notice worded for one copy.
  for (const StoredMessage& m : RecurringBookMessages()) told |= m.type == 5 && m.text == RecurringMessageText(1);
  EXPECT_TRUE(told);
}

// A journal is reversed by swapping debit and credit on its lines, an invoice by turning its
// amounts negative, with the receivables line rebuilt to suit.
TEST_F(RecurringTest, ReversingSchedulesMakeTheReversal) {
  const uint32_t journal = AddTemplate("JN", "JN000001", "", Day(29, 2, 2024),
                                       {{"6000-", 250, 0}, {"1000-", 0, 250}}, true, "Accrual");
  tRecurrenceRec once = MonthlyOn(1);
  // MonthlyOn also sets Forever, and Once has to win over it: both schedules are gone after a
  // single copy. The pattern's day 1 does not matter to the invoice either, as its only date is
  // its start, 10 March.
  once.Once = 1;
  AddSchedule(journal, once, Day(1, 3, 2024), true);
  const uint32_t invoice = AddTemplate("DI", "R1", "D1", Day(10, 2, 2024), kSale);
  AddSchedule(invoice, once, Day(10, 3, 2024), true);
  EXPECT_EQ(Pass(), 2);

  const std::vector<StoredTransaction> copies = After(invoice);
  ASSERT_EQ(copies.size(), 2u);
  // The two copies are told apart by type, so the test does not depend on which schedule the pass
  // takes first.
  const StoredTransaction& reversedJournal = copies[0].type == "JN" ? copies[0] : copies[1];
  const StoredTransaction& reversedInvoice = copies[0].type == "JN" ? copies[1] : copies[0];
  EXPECT_EQ(reversedJournal.description, "Accrual (reversal)");
  ASSERT_EQ(reversedJournal.lines.size(), 2u);
  EXPECT_EQ(reversedJournal.lines[0].key, "6000-");
  // The template debited 6000- with 250, so the reversal credits it with the same amount.
  EXPECT_EQ(reversedJournal.lines[0].credit, 250);
  EXPECT_EQ(reversedJournal.lines[0].debit, 0);
  EXPECT_EQ(reversedJournal.lines[1].debit, 250);
  EXPECT_FALSE(reversedJournal.recurring) << "a one-time schedule ends with its copy";

  EXPECT_EQ(reversedInvoice.gross, -100);
  // Summed as debit minus credit, so -100 means the customer's side was credited, the opposite of
  // the original sale.
  double receivables = 0;
  for (const TemplateLine& line : reversedInvoice.lines)
    if (line.key == "1100-") receivables += line.debit - line.credit;
  EXPECT_EQ(receivables, -100) << "the credit side rebuilt for the reversed sale";
  EXPECT_TRUE(RecurringBookMessages().empty()) << "both schedules ended and went";
}

// Copies start out as DII even when the template is a DIC, and the due date is worked out afresh
// from the customer's terms instead of being carried over from the template.
TEST_F(RecurringTest, AnInvoiceCopyIsIncompleteAndDueByTheCustomersTerms) {
  AddRecord<CName>(kNameFile, [](CName& name) {
    Str255 code;
    StdToP("TERMS", code);
    name.WCode(code);
    name.WKind(1);
    name.WCustType(2);
    // Positive terms count days from the copy's date: 1 March plus 30 days is 31 March.
    name.WDebtorTerms(30);
  });
  AddRecord<CName>(kNameFile, [](CName& name) {
    Str255 code;
    StdToP("NEXT20", code);
    name.WCode(code);
    name.WKind(1);
    name.WCustType(2);
    // Negative terms name a day in the following month: a copy of 5 March with -20 is due on 20
    // April.
    name.WDebtorTerms(-20);
  });
  const uint32_t paid = AddTemplate("DIC", "C1", "TERMS", Day(1, 2, 2024), kSale);
  AddSchedule(paid, MonthlyOn(1), Day(1, 3, 2024));
  const uint32_t open = AddTemplate("DII", "C2", "NEXT20", Day(5, 2, 2024), kSale);
  AddSchedule(open, MonthlyOn(5), Day(5, 3, 2024));
  EXPECT_EQ(Pass(), 2);
  for (const StoredTransaction& copy : After(open)) {
    EXPECT_EQ(copy.type, "DII");
    EXPECT_EQ(DateString(copy.dueDate), copy.name == "TERMS" ? "31/3/2024" : "20/4/2024") << copy.name;
  }
}

// Enough schedules for the pass to find its templates and their lines in one walk of each
// index: every copy still takes its own template's lines, never a neighbour's, and a
// schedule naming a transaction no longer recurring ends without a copy.
TEST_F(RecurringTest, ManySchedulesEachCopyTheirOwnTemplatesLines) {
  constexpr int kSchedules = 24;
  std::vector<uint32_t> templates;
  uint32_t plain = 0;
  for (int i = 0; i < kSchedules; ++i) {
    std::vector<TemplateLine> lines;
    // Line count and amounts both identify the template: i = 5 gives 5 % 3 + 1 = 3 lines of 51, 52
    // and 53. No two templates share an amount, so a line taken from the wrong one shows up.
    for (int n = 0; n <= i % 3; ++n) lines.push_back({"4000-", 0, double(10 * i + n + 1)});
    templates.push_back(AddTemplate("DI", "R" + std::to_string(i), "D0", Day(15, 2, 2024), lines));
    // A neighbour in the sequence between templates, with lines of its own.
    plain = AddTemplate("DI", "P" + std::to_string(i), "D0", Day(15, 2, 2024), {{"4000-", 0, 7777}}, false);
    AddSchedule(templates.back(), MonthlyOn(15), Day(15, 3, 2024));
  }
  // The last neighbour is not recurring, so this 25th schedule adds nothing to the count expected
  // below.
  AddSchedule(plain, MonthlyOn(15), Day(15, 3, 2024));
  EXPECT_EQ(Pass(), kSchedules);

  // plain is the last transaction added, so everything after it was made by the pass.
  const std::vector<StoredTransaction> copies = After(plain);
  ASSERT_EQ(copies.size(), size_t(kSchedules));
  std::set<int> copied;
  for (const StoredTransaction& copy : copies) {
    // The sale lines are the template's: 10 i + 1 up, one to three of them.
    std::vector<double> sales;
    for (const TemplateLine& line : copy.lines)
      if (line.key.rfind("4000-", 0) == 0) sales.push_back(line.credit);
    ASSERT_FALSE(sales.empty());
    // Works the template's index back from its first amount: 51 gives (51 - 1) / 10 = 5. The
    // division drops the line's own offset, which is 2 at most.
    const int t = int(sales.front() - 1) / 10;
    ASSERT_LT(t, kSchedules);
    ASSERT_EQ(sales.size(), size_t(t % 3 + 1)) << "copy " << copy.sequence;
    for (size_t n = 0; n < sales.size(); ++n) EXPECT_EQ(sales[n], 10 * t + int(n) + 1) << "copy " << copy.sequence;
    EXPECT_EQ(copy.lines.size(), sales.size() + 1) << "the receivables line added again";
    // The flag has passed on to the copy, so the template cannot be copied a second time.
    EXPECT_FALSE(RecurringBookTransaction(templates[size_t(t)]).recurring);
    copied.insert(t);
  }
  EXPECT_EQ(copied.size(), size_t(kSchedules)) << "each template copied once";
  // The amount 7777 marks the neighbours' lines. It may appear in transactions up to plain, the
  // neighbours themselves, but in no copy.
  for (const StoredTransaction& t : RecurringBookTransactions())
    for (const TemplateLine& line : t.lines) EXPECT_TRUE(line.credit != 7777 || t.sequence <= plain);
}

// Two ways to lose a template: the transaction exists but no longer recurs, or its sequence number
// is not in the book. All three schedules are removed, and one alert serves for them together.
TEST_F(RecurringTest, SchedulesWithoutATemplateEndWithOneAlert) {
  const uint32_t kept = AddTemplate("DI", "K1", "D0", Day(1, 2, 2024), kSale, /*recurring=*/false);
  AddSchedule(kept, MonthlyOn(1), Day(1, 3, 2024));
  AddSchedule(99999, MonthlyOn(2), Day(2, 3, 2024));
  AddSchedule(99998, MonthlyOn(3), Day(3, 3, 2024));
  EXPECT_EQ(Pass(), 0);
  EXPECT_TRUE(RecurringBookMessages().empty()) << "each schedule ended and went";
  EXPECT_EQ(After(kept).size(), 0u);
  const std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("could not be found"), std::string::npos) << alerts[0];
}

// If a schedule's next date cannot advance, keeping it would make the same date again at each
// pass. It therefore makes the copy that is due and ends.
TEST_F(RecurringTest, AScheduleThatCannotMoveForwardEndsAfterItsCopy) {
  // Damaged or imported: a start of 0 beside a next date, and a month count of 0.
  const uint32_t lost = AddTemplate("DI", "L1", "D0", Day(1, 1, 2024), kSale);
  const uint32_t lostSchedule = AddSchedule(lost, MonthlyOn(15), Day(15, 1, 2024));
  {
    // The damage is written straight to the stored message, since AddSchedule sets start and next
    // date together. The block closes the session transaction before the pass opens its own.
    StSessionTransaction operation(30);
    CSelection* messages = CSelection::New(kMessageFile, "");
    messages->AllRecords();
    auto* message = new CMessage;
    message->IRecord(messages);
    for (messages->FirstRecord(); !messages->EndSelection(); messages->NextRecord())
      if (messages->SequenceNumber() == lostSchedule) {
        // Loading the record first means the write changes the start alone; the next date stays at
        // 15 January and is still due.
        message->Read();
        message->WStartDate(0);
        message->Write();
      }
    message->Dispose();
    messages->Dispose();
  }
  const uint32_t stuck = AddTemplate("DI", "S1", "D1", Day(1, 1, 2024), kSale);
  tRecurrenceRec noMonths = MonthlyOn(15);
  // Stepping on by zero months leads back to the same date.
  noMonths.N = 0;
  AddSchedule(stuck, noMonths, Day(15, 1, 2024));

  EXPECT_EQ(Pass(), 2);
  EXPECT_TRUE(RecurringBookMessages().empty()) << "both schedules ended";
  ASSERT_EQ(After(stuck).size(), 2u);
  // February and March would also have been due by 20 March, yet each schedule makes only its
  // January copy because it cannot reach them.
  for (const StoredTransaction& copy : After(stuck)) {
    EXPECT_EQ(DateString(copy.transDate), "15/1/2024");
    EXPECT_FALSE(copy.recurring) << "the last copy of an ended schedule does not recur";
  }
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(After(stuck).size(), 2u) << "no due date is made twice";
}

// The template sold two widgets at 10, and the product now costs 12.50. With the settings on, the
// copy is priced again at 2 * 12.50 = 25, takes the product's long description, and a notice that
// is not kept reports the change.
TEST_F(RecurringTest, ProductLinesTakeTodaysPricesAndDescriptionsAsTheSettingsAsk) {
  AddRecord<CProduct>(kProductFile, [](CProduct& product) {
    Str255 text;
    StdToP("WIDGET", text);
    product.WCode(text);
    StdToP("Blue widget", text);
    product.WLongDesc(text);
    product.WUnitPrice(12.5);
    product.WCostPrice(7);
  });
  const uint32_t invoice =
      AddTemplate("DI", "P1", "D0", Day(1, 2, 2024), {{"4000-", 0, 20, "WIDGET", 2, 10}}, true);
  tRecurrenceRec once = MonthlyOn(1);
  once.Once = 1;
  AddSchedule(invoice, once, Day(1, 3, 2024));
  tRecurringSettings settings;
  settings.checkPrices = settings.updatePrices = settings.updateDescriptions = true;
  SetRecurringSettings(settings);
  EXPECT_EQ(Pass(), 1);
  const std::vector<StoredTransaction> copies = After(invoice);
  ASSERT_EQ(copies.size(), 1u);
  const StoredTransaction& copy = copies[0];
  EXPECT_EQ(copy.gross, 25) << "two at today's 12.50";
  bool priced = false;
  // This assigns rather than accumulates, so the last WIDGET line decides; the template has just
  // one.
  for (const TemplateLine& line : copy.lines)
    if (line.product == "WIDGET") priced = line.unitPrice == 12.5 && line.credit == 25 && line.description == "Blue widget";
  EXPECT_TRUE(priced);
  bool told = false;
  for (const StoredMessage& m : RecurringBookMessages())
    told |= m.type == kProductNotice && m.text == "Some prices in recurring transactions have changed" && !m.keep;
  EXPECT_TRUE(told);
}

// A reminder advances in two steps. On its own day the advance only marks it with kill_next_time,
// so it still shows; the next day's advance clears the mark and moves it a month on, to 20 April.
TEST_F(RecurringTest, AUserReminderStaysForItsDayAndMovesOnTheNext) {
  // The advances write messages too, so one session transaction spans the whole test.
  StSessionTransaction operation(30);
  const uint32_t reminder = AddRecord<CMessage>(kMessageFile, [](CMessage& m) {
    // New takes the start date from this static, so it has to be set before the call.
    CMessage::defaultStart = Day(20, 3, 2024);
    m.New();
    m.WNextDate(m.RStartDate());
    Str255 text;
    StdToP("Pay the rent", text);
    m.WMessage(text);
  });
  CSelection* messages = CSelection::New(kMessageFile, "");
  RecalcMessages(messages, Day(20, 3, 2024), false);
  const std::optional<StoredMessage> today = Find(RecurringBookMessages(), reminder);
  ASSERT_TRUE(today);
  EXPECT_TRUE(today->r.kill_next_time);
  EXPECT_EQ(DateString(today->nextDate), "20/3/2024");
  SelectMessages(messages, Day(20, 3, 2024));
  EXPECT_EQ(messages->RecordsInSelection(), 1);

  RecalcMessages(messages, Day(21, 3, 2024), true);
  const std::optional<StoredMessage> tomorrow = Find(RecurringBookMessages(), reminder);
  ASSERT_TRUE(tomorrow);
  EXPECT_FALSE(tomorrow->r.kill_next_time);
  EXPECT_EQ(DateString(tomorrow->nextDate), "20/4/2024");
  // The next date is now 20 April, later than the day asked for, so nothing is selected.
  SelectMessages(messages, Day(21, 3, 2024));
  EXPECT_EQ(messages->RecordsInSelection(), 0);
  messages->Dispose();
}

// A new notice of the same kind replaces the one before it, while a kept message of another kind
// stands beside it. That leaves two of the three messages made here.
TEST_F(RecurringTest, OneTimeMessagesLastTheirDayAndTheLatestNoticeWins) {
  StSessionTransaction operation(30);
  Str255 text;
  StdToP("first notice", text);
  MakeImmediateMessage(text, false, kApplicationNotice);
  StdToP("second notice", text);
  MakeImmediateMessage(text, false, kApplicationNotice);
  StdToP("kept", text);
  MakeImmediateMessage(text, true, kProductNotice);
  std::vector<StoredMessage> messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "second notice");
  // kApplicationNotice is stored as type 5, the number the other tests look for when they check a
  // pass's report.
  EXPECT_EQ(messages[0].type, 5);
  EXPECT_EQ(DateString(messages[0].nextDate), "20/3/2024");
  EXPECT_EQ(MessagesDueCount(Day(20, 3, 2024)), 2);

  // The fixture's InstallRecurrenceHooks fills this hook. Its result says whether a message was
  // made, so repeating a text gives false.
  ASSERT_NE(gPostingHooks.makeImmediateMessage, nullptr);
  EXPECT_TRUE(gPostingHooks.makeImmediateMessage("Warning: drift"));
  EXPECT_FALSE(gPostingHooks.makeImmediateMessage("Warning: drift")) << "once per text";

  CSelection* selection = CSelection::New(kMessageFile, "");
  // Three messages are stored before this advance: the second notice, the kept one and the warning
  // from the hook. Only the notice is not kept, so it alone goes.
  RecalcMessages(selection, Day(20, 3, 2024), false);
  selection->Dispose();
  messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 2u) << "the notice went at its day's advance; kept ones stay";
  for (const StoredMessage& m : messages) EXPECT_TRUE(m.keep) << m.text;
}

// Dates due on 1 January, 1 February and 1 March give three copies, made by the open itself and
// not by a call to Pass.
TEST_F(RecurringTest, TheOpenMakesWhatIsDueAndTheSaveMovesRemindersOn) {
  const uint32_t invoice = AddTemplate("DI", "O1", "D0", Day(1, 12, 2023), kSale);
  AddSchedule(invoice, MonthlyOn(1), Day(1, 1, 2024));
  // The template and schedule have to be in the file before the close, or the reopened document
  // would have nothing due.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(After(invoice).size(), 3u);
  bool told = false;
  for (const StoredMessage& m : RecurringBookMessages()) told |= m.type == 5 && m.text == RecurringMessageText(3);
  EXPECT_TRUE(told) << "the open's report";

  SaveAndReopen();  // the save's advance takes the notice of the day away
  EXPECT_EQ(After(invoice).size(), 3u) << "the reopen on the same day makes nothing again";
  // The earlier notice went with the save, and the second open made no copies and so left no new
  // one.
  for (const StoredMessage& m : RecurringBookMessages()) EXPECT_NE(m.type, 5) << m.text;
}

}  // namespace
}  // namespace qs_test
