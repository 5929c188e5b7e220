// Statement receipts and earlier overpayments over a real document: the automatic receipt
// oldest invoice first (what other lines of the batch pay, a head office's branches, a
// debtor without invoices, a creditor, a foreign debtor's partial receipt), what the mini
// receipt accepts, the overpayment chooser with its total and a purged receipt, an
// overpayment allocated with a written-off rest, and a refused allocation that leaves
// every table as it was.
#include <cmath>

#include "foundation/text/numformat.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "posting/corrections/heldrecord.h"
#include "receivables/minireceipt_fixture.h"
#include "support/pstr.h"
#include "transactions/list/transsettings.h"

namespace qs_test {
namespace {

// Runs three ways of paying invoices against a fresh document: the automatic receipt, the mini
// receipt window and the allocation of an earlier overpayment. Tests that need a window push
// callbacks onto loop.steps, then make the call that opens it; a callback takes the top window,
// works it and closes it, after which the call returns. Results are then read from the returned
// entry, from the alerts shown or from the stored records. The refusal test compares a digest of
// the tables before and after, so a half-written allocation would show.
constexpr tDate kMiniDay = 86400;

// What the batch's other lines pay against an invoice.
class FixedBatch : public StatementBatch {
 public:
  explicit FixedBatch(std::map<int32_t, double> paid) : paid_(std::move(paid)) {}
  // An invoice absent from the map counts as paid 0 by the rest of the batch. The lookup uses find
  // because the method is const and must add no entry.
  double PaidAgainstInvoice(int32_t invoice) const override {
    auto it = paid_.find(invoice);
    return it == paid_.end() ? 0 : it->second;
  }

 private:
  std::map<int32_t, double> paid_;
};

class MiniReceiptTest : public MiniReceiptFixture {};

std::string WindowTitle(CForm* form) {
  Str255 title = {0};
  if (form->window) form->window->GetTitle(title);
  return PText(title);
}

TEST_F(MiniReceiptTest, AutomaticStatementReceiptsAllocateOldestFirstAndKeepOnlyDebtorOverpayments) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kMiniDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kMiniDay});
  AddCustomer("HO.", "1100", "");
  AddCustomer("HO.A", "1100", "");
  AddCustomer("HO.B", "1100", "");
  AddCustomer("NEW", "1100", "");
  const uint32_t branchA = AddPostedInvoice({"B1", "HO.A", "1100", 40, 0, false, "", 0, today - 5 * kMiniDay});
  const uint32_t branchB = AddPostedInvoice({"B2", "HO.B", "1100", 60, 0, false, "", 0, today - 4 * kMiniDay});
  const uint32_t euro = AddPostedInvoice({"E1", "EURO", "1150", 100, 0, false, "EUR", 1.6, today - 3 * kMiniDay});
  // The expected allocations below hold these sequence numbers, so a failed posting, given as 0,
  // ends the test here.
  ASSERT_TRUE(first && second && branchA && branchB && euro);

  // One receipt and its expected result. An invoice other than 0 restricts the receipt to that
  // invoice; batch maps an invoice to what other lines already pay on it; an empty currency is not
  // compared.
  struct Case {
    const char* what;
    std::string name;
    double amount;
    uint16_t kind;
    int32_t invoice;
    std::map<int32_t, double> batch;
    bool made;
    std::vector<std::pair<uint32_t, double>> allocations;
    std::string currency;
  };
  // In the first case I1 takes its full 100 and leaves 150 - 100 = 50 for I2. In the second the
  // batch already pays 30 of I1, so it takes 70 and the remaining 80 settles I2. The cases share
  // one book, which works because making an entry leaves the invoices' outstanding amounts as they
  // were.
  const Case cases[] = {
      {"150 over 100 and 80", "ACME", 150, kCR, 0, {}, true, {{first, 100}, {second, 50}}, ""},
      {"another line pays 30 of the first", "ACME", 150, kCR, 0, {{int32_t(first), 30}}, true,
       {{first, 70}, {second, 80}}, ""},
      {"a debtor without invoices keeps an overpayment", "NEW", 50, kCR, 0, {}, true, {}, ""},
      {"a creditor without invoices gets no entry", "SUPP", 50, kCP, 0, {}, false, {}, ""},
      {"a head office gathers its branches", "HO.", 100, kCR, 0, {}, true, {{branchA, 40}, {branchB, 60}}, ""},
      {"the rule's invoice alone", "ACME", 80, kCR, int32_t(second), {}, true, {{second, 80}}, ""},
      {"a foreign debtor allocated whole", "EURO", 100, kCR, 0, {}, true, {{euro, 100}}, "EUR"},
      {"a foreign debtor's partial receipt", "EURO", 150, kCR, 0, {}, false, {}, ""},
  };
  for (const Case& c : cases) {
    Str255 code, reference;
    StdToP(c.name, code);
    StdToP("ST1", reference);
    FixedBatch batch(c.batch);
    // The entry belongs to the caller, who disposes of it at the end of the loop. Null stands for
    // no entry made and is the right answer in two of the cases.
    CTempChqInfo* entry = DoAutoReceiveForQIF(code, c.amount, today, reference, c.kind, c.invoice, &batch);
    EXPECT_EQ(entry != nullptr, c.made) << c.what;
    if (!entry) continue;
    std::vector<std::pair<uint32_t, double>> seen;
    for (const tChqAllocation& a : entry->Allocations())
      seen.push_back({uint32_t(a.invoice), CTempChqInfo::AmountOf(a)});
    // The comparison covers the order too, so oldest first is checked and not merely the amounts.
    EXPECT_EQ(seen, c.allocations) << c.what;
    EXPECT_NEAR(entry->RGross(), c.amount, 0.001) << c.what;
    EXPECT_EQ(PText(entry->nameCode), c.name) << c.what << ": the code without the branch wildcard";
    EXPECT_EQ(PText(entry->reference), "ST1") << c.what;
    EXPECT_EQ(entry->date, today) << c.what;
    if (!c.currency.empty()) EXPECT_EQ(PText(entry->currency), c.currency) << c.what;
    entry->Dispose();
  }
}

TEST_F(MiniReceiptTest, AcceptingChecksTheAllocatedTotalAgainstTheAmount) {
  struct Case {
    const char* what;
    double amount, allocated;
    uint16_t kind;
    bool foreign;
    MiniAcceptance expected;
  };
  // The tolerance lies between 0.0009 and 0.01 over the amount. The same shortfall of 0.01 gives
  // different answers by debtor: a base-currency receipt may be kept as partial after a question,
  // a foreign one may not. A payment that falls short is refused as well.
  const Case cases[] = {
      {"exactly allocated", 150, 150, kCR, false, MiniAcceptance::kAccept},
      {"within the tolerance", 150, 150.0009, kCR, false, MiniAcceptance::kAccept},
      {"0.01 more", 150, 150.01, kCR, false, MiniAcceptance::kOverAllocated},
      {"0.01 less from a base-currency debtor", 150, 149.99, kCR, false, MiniAcceptance::kAskPartial},
      {"0.01 less from a foreign debtor", 150, 149.99, kCR, true, MiniAcceptance::kForeignShort},
      {"a payment short", 150, 100, kCP, false, MiniAcceptance::kPaymentShort},
      {"no amount", 0, 0, kCR, false, MiniAcceptance::kNoAmount},
      {"a negative amount", -5, 0, kCR, false, MiniAcceptance::kNoAmount},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckMiniAllocation(c.amount, c.allocated, c.kind, c.foreign), c.expected) << c.what;
}

TEST_F(MiniReceiptTest, AStatementLineAllocatedInTheWindowComesBackAsABatchEntry) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kMiniDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kMiniDay});
  Str255 code, reference;
  StdToP("ACME", code);
  StdToP("ST9", reference);
  // Over-allocated first: alert 51 and the window stays; then 0.01 short: the question,
  // answered Continue.
  std::string title;
  bool okEnabled = false;
  // Runs while the window is open inside the call below. An ASSERT in here leaves the callback and
  // not the test, so the entry is asserted again after the call.
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(form, nullptr);
    title = WindowTitle(form);
    okEnabled = form->GetPane(CReceiveMini::kOK)->IsEnabled();
    auto* invoices = form->Invoices();
    // NthItem counts from 1, n from 0. The amounts 100 and 80 make 180 against a cheque of 150.
    for (int32_t n = 0; n < invoices->GetNumItems(); ++n)
      dynamic_cast<CTransaction*>(invoices->NthItem(n + 1))->WPayAmount(n == 0 ? 100 : 80);
    form->DoCommand(kItemMessage | CReceiveMini::kOK);
    ASSERT_FALSE(Disposed(form));
    EXPECT_EQ(Shown().back().messageText, "The amount allocated to invoices is more than the cheque amount.");
    // 100 + 49.99 = 149.99, short by 0.01, which brings the question instead of the alert.
    dynamic_cast<CTransaction*>(invoices->NthItem(2))->WPayAmount(49.99);
    form->DoCommand(kItemMessage | CReceiveMini::kOK);
  });
  CTempChqInfo* entry = DoReceiveMiniForQIF(nullptr, code, 150, today, reference, false, kCR);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(title, "Allocate Receipt to Invoices");
  EXPECT_TRUE(okEnabled) << "a statement line may be accepted at once";
  EXPECT_EQ(Shown().back().messageText, "Continue with partial allocation?");
  ASSERT_EQ(entry->AllocationCount(), 2);
  EXPECT_EQ(uint32_t(entry->Allocations()[0].invoice), first);
  EXPECT_NEAR(CTempChqInfo::AmountOf(entry->Allocations()[0]), 100, 0.001);
  EXPECT_EQ(uint32_t(entry->Allocations()[1].invoice), second);
  EXPECT_NEAR(CTempChqInfo::AmountOf(entry->Allocations()[1]), 49.99, 0.001);
  // The entry keeps the full 150; the 0.01 left over is not taken off its total.
  EXPECT_NEAR(entry->RGross(), 150, 0.001);

  // The same name again: the window starts from the previous entry's amounts; cancelled,
  // there is no entry and the previous one is disposed of as asked.
  // The name button opens the names window (left unchanged) rather than beeping; command
  // 3052 distributes.
  std::vector<double> started;
  // The value -1 remains if the callback does not run, and the check for 0 then fails.
  int beeps = -1;
  double distributed = 0;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceiveMini*>(Top());
    for (int32_t n = 0; n < form->Invoices()->GetNumItems(); ++n)
      started.push_back(dynamic_cast<CTransaction*>(form->Invoices()->NthItem(n + 1))->RPayAmount());
    const int before = platform::HeadlessAlerts::Instance().BeepCount();
    form->ItemHit(CReceiveMini::kNameButton);
    beeps = platform::HeadlessAlerts::Instance().BeepCount() - before;
    // The amounts carried over are cleared first, so the total afterwards comes from the
    // distribution alone: 100 and 50 of the cheque's 150.
    for (int32_t n = 0; n < form->Invoices()->GetNumItems(); ++n)
      dynamic_cast<CTransaction*>(form->Invoices()->NthItem(n + 1))->WPayAmount(0);
    form->SelectMenuItem(CReceiveMini::kMethod, 2);  // in order
    form->DoCommand(CReceiveMini::kDistributeCommand);
    distributed = form->payTotal;
    form->DoCommand(kItemMessage | CReceiveMini::kCancel);
  });
  // Passing true hands the previous entry over to be disposed of; entry must not be used after
  // this call.
  EXPECT_EQ(DoReceiveMiniForQIF(entry, code, 150, today, reference, true, kCR), nullptr);
  EXPECT_EQ(started, (std::vector<double>{100, 49.99}));
  EXPECT_EQ(beeps, 0);
  EXPECT_NEAR(distributed, 150, 0.001);
}

TEST_F(MiniReceiptTest, TheChooserOffersEveryOverpaymentWithTheirTotalAndAPurgedReceipt) {
  InvoiceRows invoices;
  // No overpayments: no window at all.
  Str255 code;
  StdToP("ACME", code);
  EXPECT_FALSE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows));
  EXPECT_EQ(stateTOS, 0);

  MakeOverpayment("R20", "ACME", 20);
  MakeOverpayment("R30", "ACME", 30);
  AddCustomer("OTHER", "1100", "");
  MakeOverpayment("R40", "OTHER", 40);
  // The second receipt is purged: its overpayment stays, under its own date.
  uint32_t purged = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 p;
    if (PText(t.ROurRef(p)) == "R30") purged = s.SequenceNumber();
  });
  {
    // The braces end the operation and release the held record before the chooser is opened.
    StSessionTransaction operation(25);
    Held<CTransaction> trans(kTransactionFile);
    ASSERT_TRUE(trans.Find(int32_t(purged)));
    trans.Selection()->DeleteRecord();
  }
  std::string prompt, title;
  std::vector<std::vector<std::string>> rows;
  bool allocateEnabled = false;
  // Copies what the chooser shows into locals and cancels; the checks run after the call returns,
  // with the window gone.
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CChooseOP*>(Top());
    ASSERT_NE(form, nullptr);
    prompt = form->GetFieldString(CChooseOP::kPrompt);
    title = WindowTitle(form);
    allocateEnabled = form->GetPane(CChooseOP::kAllocate)->IsEnabled();
    CRecordList* list = form->pane->list;
    for (int32_t row = 0; row < list->rows; ++row) {
      list->PrepareLine(row);
      std::vector<std::string> cells;
      for (int16_t column = 0; column < list->columns; ++column) {
        Str255 text;
        list->GetText(row, column, text);
        cells.push_back(PText(text));
      }
      rows.push_back(cells);
    }
    form->DoCommand(kItemMessage | CChooseOP::kCancel);
  });
  EXPECT_FALSE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows));
  // An empty queue proves that the chooser opened and the callback ran.
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(title, "Previous Overpayment for Debtor");
  // 20.00 + 30.00; the 40.00 of OTHER would have made it 90.00.
  EXPECT_NE(prompt.find("50.00"), std::string::npos) << prompt;
  EXPECT_TRUE(allocateEnabled) << "the first row is highlighted";
  ASSERT_EQ(rows.size(), 2u) << "only ACME's overpayments";
  Str255 today;
  // Formatting today's date here keeps the expected cells free of a fixed day and date format.
  NumberFormatter().FmtDtoP(0, CurrentDate(), today);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"R20", PText(today), "ACME Ltd", PText(today), "20.00"}));
  EXPECT_EQ(rows[1][0], CChooseOPPane::kPurgedReference);
  EXPECT_EQ(rows[1][1], PText(today)) << "the overpayment's own date";
  EXPECT_EQ(rows[1][4], "30.00");
}

TEST_F(MiniReceiptTest, AnOverpaymentChosenAndAllocatedPaysTheInvoiceAndWritesTheRestOff) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 115, 15});
  MakeOverpayment("R20", "ACME", 20);
  MakeOverpayment("R100", "ACME", 100);
  InvoiceRows invoices;
  invoices.Load("ACME");
  ASSERT_EQ(invoices.Count(), 1);
  int16_t asked = 0;
  // Sets the write-off account at the moment it is asked for. The accepted allocation therefore
  // depends on the question having come first, and asked keeps the flags it came with.
  gReceiveConfSimple = [&](int16_t flags) {
    asked = flags;
    WriteTransText(tTransSettingId::kDIWriteOff, P("6900"));
    return true;
  };
  std::string entered;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CChooseOP*>(Top());
    ASSERT_NE(form, nullptr);
    CRecordList* list = form->pane->list;
    // The row is found by its reference, so the test does not rely on the list's order.
    for (int32_t row = 0; row < list->rows; ++row) {
      Str255 text;
      list->PrepareLine(row);
      list->GetText(row, 0, text);
      if (PText(text) == "R100") list->SetSelect(row, false, true);
    }
    // The first row starts highlighted; choosing R100 must replace that highlight and not add to
    // it.
    EXPECT_EQ(list->Highlight().PopCount(), 1);
    form->DoCommand(kItemMessage | CChooseOP::kAllocate);
  });
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(form, nullptr);
    entered = form->GetFieldString(CReceiveMini::kEntered);
    EXPECT_EQ(form->GetFieldString(CReceiveMini::kReference), "R100");
    // Pays 100 of 115 and marks the remaining 15 to be written off. The hit on the grid then lets
    // the form refresh its totals before they are read.
    invoices.Pay(invoice, 100, true);
    form->ItemHit(CReceiveMini::kGrid);
    EXPECT_NEAR(form->writtenOffTotal, 15, 0.001);
    EXPECT_TRUE(form->GetPane(CReceiveMini::kWrittenOff)->IsVisible());
    form->DoCommand(kItemMessage | CReceiveMini::kOK);
  });
  Str255 code;
  StdToP("ACME", code);
  EXPECT_TRUE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(asked, 1) << "the write-off account is asked for";
  EXPECT_EQ(entered.rfind("This receipt was originally entered on ", 0), 0u) << entered;
  EXPECT_NEAR(AmtPaid(invoice), 115, 0.001) << "paid 100, 15 written off";
  const std::vector<tPaymentLink> left = OverpaymentsOf("ACME");
  ASSERT_EQ(left.size(), 1u) << "the 100.00 is used up";
  EXPECT_NEAR(left[0].amount, 20, 0.001);
  // The written-off 15 must exist as a posted credit note of -15 whose reference is the invoice's
  // with a minus sign added. The flag stays set once a match is seen.
  bool creditNote = false;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p;
    creditNote = creditNote || (PText(t.ROurRef(p)) == "I1-" && t.IsPosted() && std::fabs(t.RGross() + 15) < 0.001);
  });
  EXPECT_TRUE(creditNote);
  EXPECT_EQ(Faults(), "");
}

TEST_F(MiniReceiptTest, AnOverpaymentWhoseReceiptWasPurgedStillPays) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 60});
  const int32_t slot = MakeOverpayment("R50", "ACME", 50);
  {
    StSessionTransaction operation(25);
    Held<CTransaction> trans(kTransactionFile);
    bool found = false;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 p;
      if (PText(t.ROurRef(p)) == "R50") found = trans.Find(int32_t(s.SequenceNumber()));
    });
    ASSERT_TRUE(found);
    trans.Selection()->DeleteRecord();
  }
  OverpaymentAllocation allocation;
  // The slot of the payment identifies the overpayment; the deleted receipt is not needed to reach
  // it.
  allocation.paymentSlot = slot;
  allocation.nameCode = "ACME";
  allocation.reference = "R50";
  allocation.date = CurrentDate();
  tChqAllocation one;
  one.invoice = int32_t(invoice);
  // Amounts in an allocation are stored converted, written with Num2Fi48 and read elsewhere in
  // these tests with AmountOf.
  Num2Fi48(30, one.amount);
  allocation.allocations.push_back(one);
  std::string refusal;
  EXPECT_TRUE(AllocateOverpayment(allocation, &refusal)) << refusal;
  EXPECT_NEAR(AmtPaid(invoice), 30, 0.001);
  const std::vector<tPaymentLink> left = OverpaymentsOf("ACME");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(left[0].amount, 20, 0.001);
}

TEST_F(MiniReceiptTest, ARefusedAllocationIsShownKeepsTheWindowAndChangesNoTable) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 60});
  const int32_t slot = MakeOverpayment("R50", "ACME", 50);
  const std::vector<int16_t> tables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};
  // Taken once: as each refusal must restore this state, the next case can start from it without a
  // new book.
  const std::string before = TablesDigest(tables);

  // Refusals of the routine and of the allocation's own checks, each after nothing or
  // after part of the allocation was written.
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, double>> pays;
    int32_t slot;
    const char* refusal;
  };
  // In the first case 20 goes to a real invoice before the missing one is met, so written records
  // have to be taken back. In the second, 55 fits within the invoice's 60 but not within the
  // overpayment's 50. Adding 1000 gives numbers that this small book does not reach.
  const Case cases[] = {
      {"an invoice gone after one paid", {{invoice, 20}, {invoice + 1000, 10}}, slot, "no longer exists"},
      {"more than the overpayment", {{invoice, 55}}, slot, "more than the cheque amount"},
      {"the overpayment gone", {{invoice, 10}}, slot + 1000, "no longer exists"},
  };
  for (const Case& c : cases) {
    OverpaymentAllocation allocation;
    allocation.paymentSlot = c.slot;
    allocation.nameCode = "ACME";
    allocation.reference = "R50";
    allocation.date = CurrentDate();
    for (const auto& [sequence, amount] : c.pays) {
      tChqAllocation one;
      one.invoice = int32_t(sequence);
      Num2Fi48(amount, one.amount);
      allocation.allocations.push_back(one);
    }
    std::string refusal;
    EXPECT_FALSE(AllocateOverpayment(allocation, &refusal)) << c.what;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    EXPECT_EQ(TablesDigest(tables), before) << c.what;
  }

  // Through the window: the refusal is shown and the window stays open.
  InvoiceRows invoices;
  invoices.Load("ACME");
  bool stayed = false;
  // The first row is already highlighted, so the command needs no selection.
  loop.steps.push_back([&] { Top()->DoCommand(kItemMessage | CChooseOP::kAllocate); });
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(form, nullptr);
    // A write-off without an account to take it: the credit note is refused.
    gReceiveConfSimple = [](int16_t) {
      WriteTransText(tTransSettingId::kDIWriteOff, P("9999"));
      return true;
    };
    // 40 of 60 is paid and the other 20 needs the credit note, which account 9999 cannot take.
    invoices.Pay(invoice, 40, true);
    form->DoCommand(kItemMessage | CReceiveMini::kOK);
    // A refusal must leave the window up for another try; the cancel then ends the call with
    // false.
    stayed = !Disposed(form);
    if (stayed) form->DoCommand(kItemMessage | CReceiveMini::kCancel);
  });
  Str255 code;
  StdToP("ACME", code);
  EXPECT_FALSE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows));
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back().messageText, "The overpayment was not allocated");
  EXPECT_EQ(TablesDigest(tables), before);
  EXPECT_EQ(Faults(), "");
}

// A chosen overpayment that another holder has locked keeps the chooser open with its
// message; a receipt locked elsewhere stops the allocation before the mini receipt opens.
TEST_F(MiniReceiptTest, LockedOverpaymentsAndReceiptsAreRefusedWithTheirMessages) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  MakeOverpayment("R20", "ACME", 20);
  InvoiceRows invoices;
  invoices.Load("ACME");
  Str255 code;
  StdToP("ACME", code);
  struct Case {
    const char* what;
    int16_t table;
    const char* message;
    bool chooserStays;
  };
  // Static, so the lock hook below can read it without capturing anything.
  static int16_t refused = 0;
  // The payment is locked when the chooser allocates, and the receipt after the chooser has
  // closed, hence the different last column.
  const Case cases[] = {
      {"the overpayment locked", kPaymentsFile, "That payment is locked", true},
      {"its receipt locked", kTransactionFile, "Transaction is locked", false},
  };
  for (const Case& c : cases) {
    // Drops the alerts of the previous case, so the last one shown belongs to this case.
    platform::HeadlessAlerts::Instance().Reset();
    refused = c.table;
    LockGrantFunc previous =
        SetLockGrant([](const CSelection* selection, int32_t record) {
          // Negative record numbers are granted in either table; other records are refused when
          // their table is the one under test.
          return record < 0 || selection->FileNum() != refused;
        });
    bool stayed = false, miniOpened = false;
    loop.steps.push_back([&] {
      CForm* chooser = Top();
      chooser->DoCommand(kItemMessage | CChooseOP::kAllocate);
      stayed = !Disposed(chooser);
      if (stayed) chooser->DoCommand(kItemMessage | CChooseOP::kCancel);
    });
    // Should stay unused. If the mini receipt does open, it is noted and cancelled so that the
    // call can return.
    loop.steps.push_back([&] {
      miniOpened = true;
      Top()->DoCommand(kItemMessage | CReceiveMini::kCancel);
    });
    EXPECT_FALSE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows)) << c.what;
    // Put back before the ASSERT below, which may leave the test, and before OverpaymentsOf reads
    // the book.
    SetLockGrant(previous);
    loop.steps.clear();
    EXPECT_EQ(stayed, c.chooserStays) << c.what;
    EXPECT_FALSE(miniOpened) << c.what;
    ASSERT_FALSE(Shown().empty()) << c.what;
    EXPECT_EQ(Shown().back().messageText, c.message) << c.what;
  }
  EXPECT_EQ(OverpaymentsOf("ACME").size(), 1u);
}

// The two windows' templates, and the windows as built, pass the layout check.
TEST_F(MiniReceiptTest, TheChooserAndTheMiniReceiptPassTheLayoutCheck) {
  // Checks the template by itself and, given a form, the built window as well. A missing or
  // unreadable template is returned as a fault, so the caller's comparison with an empty list
  // fails.
  auto faults = [](CForm* form, int16_t number) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate))
      return std::vector<std::string>{"no template"};
    std::vector<std::string> found = CheckFormLayout(TemplateLayout(formTemplate));
    if (form)
      for (const std::string& fault : CheckFormLayout(BuiltFormLayout(*form, formTemplate))) found.push_back(fault);
    return found;
  };
  // Both windows need something to show: the overpayment brings up the chooser, the invoice gives
  // the mini receipt a row.
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  MakeOverpayment("R20", "ACME", 20);
  InvoiceRows invoices;
  invoices.Load("ACME");
  std::vector<std::string> chooser, mini;
  loop.steps.push_back([&] {
    chooser = faults(Top(), CChooseOP::kForm);
    Top()->DoCommand(kItemMessage | CChooseOP::kAllocate);
  });
  loop.steps.push_back([&] {
    mini = faults(Top(), CReceiveMini::kForm);
    Top()->DoCommand(kItemMessage | CReceiveMini::kCancel);
  });
  Str255 code;
  StdToP("ACME", code);
  EXPECT_FALSE(CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(chooser, std::vector<std::string>{});
  EXPECT_EQ(mini, std::vector<std::string>{});
}

}  // namespace
}  // namespace qs_test
