// Duplicating a sales invoice to many debtors, headless over a real document: who is
// listed; a source in a locked period; terms of the 20th of the next month; the credit
// limit and an overdue invoice putting copies on hold; a recurring source's schedule going
// with each copy (and none without one); OK disabled without a highlighted name; a store
// refused part way keeping the names done and saying so; and the transactions list's
// command 3051 selecting the copies it made.
#include "transactions/list/duplicateform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "posting/recurringbook.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"

namespace duplicateform_test {

using namespace qs_test;

struct Debtor {
  std::string code;
  int16_t terms = 30;
  double limit = 0;
  double posted = 0;
  bool hold = false;
  int16_t kind = 1;
  int16_t customerType = 2;
};

class DuplicateTest : public TransFormsTest {
 protected:
  void SetUp() override {
    // The fixture's clock, before the document is made: its periods end in March 2024.
    SetClockToday(clock, Day(20, 3, 2024));
    TransFormsTest::SetUp();
    BookOptions options;
    options.transactions = 0;
    options.names = 0;
    GenerateBook(options);
    for (const Debtor& debtor : {Debtor{"ALPHA"}, Debtor{"BRAVO", -20}, Debtor{"CHARLIE", 7, 500},
                                 Debtor{"DELTA"}, Debtor{"ECHO", 14, 0, 0, true},
                                 Debtor{"TEMPLATE", 30, 0, 0, false, 0}, Debtor{"CASH", 30, 0, 0, false, 1, 1}})
      AddDebtor(debtor);
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    if (window && !Disposed(window)) window->Dispose();
    if (window) ForgetDisposal(window);
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  static void AddDebtor(const Debtor& debtor) {
    AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(debtor.code, p);
      name.WCode(p);
      StdToP(debtor.code + " Ltd", p);
      name.WName(p);
      name.WKind(debtor.kind);
      name.WCustType(debtor.customerType);
      StdToP("1100", p);
      name.WAccRec(p);
      name.WDebtorTerms(debtor.terms);
      name.WCreditLimit(debtor.limit);
      name.WDCurrent(debtor.posted);
      name.WHold(debtor.hold);
    });
  }
  // An unposted sales invoice of 100 to the debtor, in the period of its date.
  static uint32_t AddInvoice(const std::string& reference, const std::string& debtor, tDate date) {
    return AddTemplate("DII", reference, debtor, date, {{"4000-", 0, 100}}, false, "Club fees");
  }
  // The reference after this one in its series: the trailing number one up, as wide.
  static std::string Bump(const std::string& reference) {
    const size_t digits = reference.find_last_not_of("0123456789") + 1;
    std::string number = std::to_string(std::stol(reference.substr(digits)) + 1);
    const size_t width = reference.size() - digits;
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return reference.substr(0, digits) + number;
  }
  static void ChangeName(const std::string& code, const std::function<void(CName&)>& change) {
    CSelection* names = CSelection::New(kNameFile, "change");
    Str255 text;
    StdToP(code, text);
    names->Search(kSearchNew, CName::kCode, kRelEqual, text);
    names->FirstRecord();
    auto* name = new CName;
    name->IRecord(names);
    // Balances change only as posting changes them.
    name->ReadForPrivilegedUpdate();
    change(*name);
    name->WriteCombined();
    name->Dispose();
    names->Dispose();
  }
  static void SetTransaction(uint32_t sequence, const std::function<void(CTransaction&)>& change) {
    ChangeTransaction(sequence, [&](CTransaction* trans) { change(*trans); });
  }
  CDuplicate* Open(uint32_t source) {
    window = new CDuplicate;
    DetectDisposal(window);
    if (!window->IForm(CDuplicate::kForm, SelectedTransaction(source), nullptr)) {
      ForgetDisposal(window);
      window = nullptr;
    }
    return window;
  }
  // The codes listed, in the list's order.
  std::vector<std::string> Listed() {
    std::vector<std::string> codes;
    CRecordList* list = window->Pane()->list;
    for (int32_t row = 0; row < list->rows; ++row) {
      list->PrepareRow(row);
      codes.push_back(list->CellText(row, 0));
    }
    return codes;
  }
  void Highlight(const std::vector<std::string>& codes) {
    CRecordList* list = window->Pane()->list;
    list->SelectNone();
    for (int32_t row = 0; row < list->rows; ++row) {
      list->PrepareRow(row);
      for (const std::string& code : codes)
        if (list->CellText(row, 0) == code) list->Highlight().Select(row);
    }
    window->ItemHit(CDuplicate::kList);
  }
  bool OKEnabled() { return window->GetPane(CDuplicate::kOK)->IsEnabled(); }
  // Duplicates the source to the names; the copies made, by debtor.
  std::vector<StoredTransaction> DuplicateTo(uint32_t source, const std::vector<std::string>& codes) {
    const uint32_t before = NextTransaction();
    if (!Open(source)) return {};
    Highlight(codes);
    window->HitDefault();
    EXPECT_TRUE(Disposed(window));
    std::vector<StoredTransaction> made;
    for (StoredTransaction& t : RecurringBookTransactions())
      if (t.sequence >= before) made.push_back(std::move(t));
    return made;
  }
  static uint32_t NextTransaction() {
    CSelection* all = CSelection::New(kTransactionFile, "next");
    const uint32_t next = all->NextSequenceNumber();
    all->Dispose();
    return next;
  }
  static std::string NextDI() {
    Str255 ref;
    NumberService::Int_GetNextReferenceNumber(kDI, ref, nullptr);
    return PToStd(ref);
  }
  static bool Held(uint32_t sequence) {
    bool hold = false;
    ReadTransaction(sequence, [&](CTransaction& trans) { hold = trans.RHold(); });
    return hold;
  }

  CDuplicate* window = nullptr;
};

TEST_F(DuplicateTest, TheDebtorsAreListedAndOKWaitsForAHighlightedName) {
  const uint32_t source = AddInvoice("INV1", "ALPHA", Day(10, 3, 2024));
  ASSERT_NE(Open(source), nullptr);
  // Templates and cash-only customers are not offered.
  std::vector<std::string> listed = Listed();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
  EXPECT_FALSE(OKEnabled());
  Highlight({"BRAVO"});
  EXPECT_TRUE(OKEnabled());
  Highlight({});
  EXPECT_FALSE(OKEnabled());
  // Show Highlighted narrows the list, Show All brings every debtor back.
  Highlight({"BRAVO", "DELTA"});
  window->ItemHit(CDuplicate::kShowHighlighted);
  listed = Listed();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"BRAVO", "DELTA"}));
  window->ItemHit(CDuplicate::kShowAll);
  EXPECT_EQ(Listed().size(), 5u);
}

// Each copy is the debtor's own unposted invoice: its code, name, receivables account, a
// fresh reference, the source's date and lines, the due date from its terms (-20: the 20th
// of the next month), its hold state.
TEST_F(DuplicateTest, EachCopyIsTheDebtorsOwnInvoiceDueByItsTerms) {
  const uint32_t source = AddInvoice("INV1", "ALPHA", Day(10, 3, 2024));
  const std::string first = NextDI();
  const StoredTransaction original = RecurringBookTransaction(source);
  const std::vector<StoredTransaction> made = DuplicateTo(source, {"BRAVO", "ECHO"});
  ASSERT_EQ(made.size(), 2u);
  for (const StoredTransaction& copy : made) {
    SCOPED_TRACE(copy.name);
    EXPECT_EQ(copy.type, "DII");
    EXPECT_EQ(copy.status, "U");
    EXPECT_EQ(copy.transDate, Day(10, 3, 2024));
    EXPECT_EQ(copy.period, original.period);
    EXPECT_DOUBLE_EQ(copy.gross, original.gross);
    EXPECT_EQ(copy.lines.size(), original.lines.size());
    EXPECT_EQ(copy.description, "Club fees");
    EXPECT_FALSE(copy.recurring);
  }
  EXPECT_EQ(made[0].name, "BRAVO");
  EXPECT_EQ(made[0].ourRef, first);
  EXPECT_EQ(made[0].dueDate, Day(20, 4, 2024));
  EXPECT_FALSE(Held(made[0].sequence));
  EXPECT_EQ(made[1].name, "ECHO");
  EXPECT_NE(made[1].ourRef, first);
  EXPECT_EQ(made[1].dueDate, Day(24, 3, 2024));
  EXPECT_TRUE(Held(made[1].sequence)) << "the name's hold";
  for (const StoredTransaction& copy : made) {
    ReadTransaction(copy.sequence, [&](CTransaction& trans) {
      Str255 text;
      EXPECT_EQ(PToStd(trans.RContra(text)), "1100");
      EXPECT_EQ(PToStd(trans.RLongToFor(text)), copy.name + " Ltd");
    });
  }
  EXPECT_EQ(Joined(BookFaults()), "");
}

// A source in a locked period gives copies in the current period, dated as the source.
TEST_F(DuplicateTest, ASourceInALockedPeriodGivesCopiesInTheCurrentPeriod) {
  const tPeriod old = gPeriods.CurrentPeriod();
  const uint32_t source = AddInvoice("INV1", "ALPHA", Day(10, 3, 2024));
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  AdvanceLockedPeriodCount(int16_t(gPeriods.Difference(gPeriods.FirstOpen(), old) + 1));
  ASSERT_TRUE(gPeriods.PeriodIsLocked(old));
  const std::vector<StoredTransaction> made = DuplicateTo(source, {"BRAVO"});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].period, gPeriods.CurrentPeriod());
  EXPECT_NE(made[0].period, old);
  EXPECT_EQ(made[0].transDate, Day(10, 3, 2024));
}

// With credit control on: a debtor whose posted balance with its unposted invoices and the
// copy passes a limit of 500 gets the copy on hold, a limit of 0 never holds, and an
// unposted invoice overdue by more than the overdue days holds whatever the limit.
TEST_F(DuplicateTest, CreditControlHoldsCopiesOverTheLimitOrWithAnOverdueInvoice) {
  const uint32_t source = AddInvoice("INV1", "ALPHA", Day(10, 3, 2024));
  // CHARLIE: 300 posted, 101 unposted (due tomorrow), with the 100 of the copy: 501.
  const uint32_t owed = AddInvoice("OWED", "CHARLIE", Day(10, 3, 2024));
  SetTransaction(owed, [](CTransaction& trans) {
    trans.WGross(111);
    trans.WAmtPaid(10);
    trans.WDueDate(Day(21, 3, 2024));
  });
  // BRAVO: an unposted invoice due 31 days ago.
  const uint32_t late = AddInvoice("LATE", "BRAVO", Day(1, 2, 2024));
  SetTransaction(late, [](CTransaction& trans) { trans.WDueDate(Day(18, 2, 2024)); });
  // Posted balances as posting leaves them in the names.
  ChangeName("CHARLIE", [](CName& name) { name.WDCurrent(300); });
  ChangeName("DELTA", [](CName& name) { name.WDCurrent(100000); });
  SetTransOption(tTransSettingId::kCreditControl, true);
  WriteTransSetting(tTransSettingId::kOverdueDays, 30);
  const std::vector<StoredTransaction> made = DuplicateTo(source, {"BRAVO", "CHARLIE", "DELTA"});
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(Held(made[0].sequence)) << "BRAVO's overdue invoice";
  EXPECT_TRUE(Held(made[1].sequence)) << "CHARLIE over 500";
  EXPECT_FALSE(Held(made[2].sequence)) << "DELTA has no limit";

  // Overdue by the setting exactly is not overdue; without credit control nothing holds.
  WriteTransSetting(tTransSettingId::kOverdueDays, 31);
  SetTransaction(owed, [](CTransaction& trans) { trans.WGross(10); });
  std::vector<StoredTransaction> again = DuplicateTo(source, {"BRAVO", "CHARLIE"});
  ASSERT_EQ(again.size(), 2u);
  EXPECT_FALSE(Held(again[0].sequence));
  // The first round's copy to CHARLIE is unposted too: 300 + 0 + 100 + 100.
  EXPECT_FALSE(Held(again[1].sequence));
  again = DuplicateTo(source, {"CHARLIE"});  // 300 + 0 + 200 + 100
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(Held(again[0].sequence));
  SetTransOption(tTransSettingId::kCreditControl, false);
  again = DuplicateTo(source, {"CHARLIE"});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(Held(again[0].sequence));
}

// A recurring source with exactly one schedule gives every copy a schedule of its own, the
// same recurrence; without a schedule (or with two) the copies are not recurring.
TEST_F(DuplicateTest, ARecurringSourceHandsItsOneScheduleToEveryCopy) {
  const uint32_t source = AddTemplate("DII", "INV1", "ALPHA", Day(10, 3, 2024), {{"4000-", 0, 100}}, true);
  AddSchedule(source, MonthlyOn(10), Day(10, 4, 2024));
  const std::vector<StoredTransaction> made = DuplicateTo(source, {"BRAVO", "CHARLIE", "DELTA"});
  ASSERT_EQ(made.size(), 3u);
  const std::vector<StoredMessage> messages = RecurringBookMessages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].ref, int32_t(source));
  for (size_t n = 0; n < made.size(); ++n) {
    EXPECT_TRUE(made[n].recurring);
    EXPECT_EQ(messages[n + 1].ref, int32_t(made[n].sequence));
    EXPECT_EQ(messages[n + 1].nextDate, Day(10, 4, 2024));
    EXPECT_EQ(messages[n + 1].r.Day, 10);
    EXPECT_TRUE(messages[n + 1].r.NMonthly);
  }
  EXPECT_TRUE(RecurringBookTransaction(source).recurring) << "the source keeps its own";

  for (int schedules : {0, 2}) {
    SCOPED_TRACE(schedules);
    const uint32_t other = AddTemplate("DII", "INV9", "ALPHA", Day(10, 3, 2024), {{"4000-", 0, 100}}, true);
    for (int n = 0; n < schedules; ++n) AddSchedule(other, MonthlyOn(10), Day(10, 4, 2024));
    const size_t before = RecurringBookMessages().size();
    const std::vector<StoredTransaction> plain = DuplicateTo(other, {"BRAVO"});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].recurring);
    EXPECT_EQ(RecurringBookMessages().size(), before);
  }
}

// A store refused at the third name: the two names done keep their copies, the third has
// nothing of its copy (no record, no lines, no reference used), and the user is told how
// many got theirs.
TEST_F(DuplicateTest, ARefusedStoreKeepsTheNamesDoneAndSaysHowMany) {
  const uint32_t source = AddInvoice("INV1", "ALPHA", Day(10, 3, 2024));
  const std::string first = NextDI();
  static int stores;
  stores = 0;
  // The copies' stores: a transaction and its lines (two: the sale and the receivable).
  gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
    if (table != kTransactionFile && table != kDetailFile) return noErr;
    return ++stores > 6 ? OSErr(dskFulErr) : noErr;
  };
  const std::vector<StoredTransaction> made = DuplicateTo(source, {"BRAVO", "CHARLIE", "DELTA", "ECHO"});
  gRecordStoreFault = nullptr;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].name, "BRAVO");
  EXPECT_EQ(made[1].name, "CHARLIE");
  for (const StoredTransaction& copy : made) EXPECT_EQ(copy.lines.size(), 2u) << copy.name;
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Not every debtor got a copy");
  EXPECT_NE(shown[0].informativeText.find("2 of the 4 debtors"), std::string::npos) << shown[0].informativeText;
  // The third copy's reference went back with it: the next invoice takes it.
  EXPECT_EQ(made[0].ourRef, first);
  EXPECT_EQ(made[1].ourRef, Bump(first));
  EXPECT_EQ(NextDI(), Bump(Bump(first)));
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(DuplicateTest, TheTemplateAndTheBuiltWindowPassTheLayoutCheck) {
  FormTemplate formTemplate{};
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CDuplicate::kForm);
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  ASSERT_NE(Open(AddInvoice("INV1", "ALPHA", Day(10, 3, 2024))), nullptr);
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*window, formTemplate)), std::vector<std::string>{});
}

}  // namespace duplicateform_test
