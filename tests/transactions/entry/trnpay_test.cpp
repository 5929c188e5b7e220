// Receipts and payments that pay invoices, saved from the entry window over a real
// document, with a plain invoice list standing in for the receivables pane (the rows are
// the window's own; the pane only shows and edits them): invoices paid with a write-off, a
// foreign receipt cleared through its currency's bank into the home one, a supplier's
// overpayment kept as a pair on the suspense account, a sales invoice's deposit receipted
// through the deposit window; and the refusals, before and after the first write, that
// leave the document as it was and the window as typed, told once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/selection.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "helpers/trnsavefill.h"
#include "lists/grid/editclist.h"
#include "lists/stringlist.h"
#include "model/transactions/payments.h"
#include "platform/alert.h"
#include "posting/receiptbook.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {
namespace {

using namespace trnitem;

// The invoice list the window shows in frame 4; receivables' own pane comes later.
class PlainInvoicePane : public CEditCList {};

class TrnPayTest : public TrnWindowTest {
 protected:
  void SetUp() override {
    TrnWindowTest::SetUp();
    savedHooks = gTrnEntryHooks;
    gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new PlainInvoicePane; };
    MakeReceiptBook();
    Str255 text;
    StdToP("1000", text);
    WriteTransText(tTransSettingId::kBankForReceipts, text);
    WriteTransText(tTransSettingId::kPreferredBank, text);
    StdToP("R000100", text);
    NumberService::ChangeSequence(kCR, text, text);
  }
  void TearDown() override {
    CloseForm();
    gTrnEntryHooks = savedHooks;
    TrnWindowTest::TearDown();
  }

  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
  static std::string Told() {
    std::string told;
    for (const auto& shown : Shown()) told += shown.messageText + " | " + shown.informativeText + "\n";
    for (const std::string& tip : Tips()) told += "tip: " + tip + "\n";
    return told;
  }

  // The name typed into its field and left, as the user does: its invoices are listed.
  void TypeName(const std::string& code) {
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(kName));
    ASSERT_NE(field, nullptr);
    // A receipt or payment takes a name once "with name" is ticked.
    form->SetCheck(kWithName, true);
    form->ItemHit(kWithName);
    form->GoToField(kName);
    ASSERT_EQ(gEditText, field) << "the name field did not take the keyboard";
    field->SetTextPtr(code.data(), code.size());
    field->SetChanged(true);
    form->GoToField(kDescription);
    ASSERT_TRUE(form->payingInvoices) << "no invoices listed for " << code;
  }
  void ChooseBank(const std::string& code) {
    Str255 text;
    StdToP(code, text);
    const int32_t item = form->bankList ? form->bankList->FindString(text) : 0;
    ASSERT_GT(item, 0) << code;
    form->SelectMenuItem(kBank, int16_t(item));
  }
  // What the invoice list's pay column and ticks hold for the invoice with the reference.
  void Pay(const std::string& reference, double amount, int32_t mark = 0) {
    for (int32_t n = 1; n <= form->invoiceList->GetNumItems(); ++n) {
      auto* invoice = static_cast<CTransaction*>(form->invoiceList->NthItem(n));
      Str255 text;
      if (PToStd(invoice->ROurRef(text)) != reference) continue;
      invoice->WPayAmount(amount);
      invoice->WFlags((invoice->RFlags() & ~(fTrans_WrittenOff | fTrans_PromptDiscountTaken)) | mark);
      return;
    }
    ADD_FAILURE() << reference << " is not listed";
  }
  // A new receipt (CR) or payment (CP) from the name, typed as the user types it.
  void TypePayment(const char* type, const std::string& name, const std::string& bank, double gross,
                   const std::vector<std::tuple<std::string, double, int32_t>>& paid) {
    ASSERT_NE(OpenNew(type), nullptr);
    TypeName(name);
    ChooseBank(bank);
    for (const auto& [reference, amount, mark] : paid) Pay(reference, amount, mark);
    form->SetFloat(kGross, gross);
    form->changed = 1;
  }

  static std::string TypeOf(uint32_t sequence) {
    std::string type;
    ReadTransaction(sequence, [&](CTransaction& t) {
      Str255 text;
      type = PToStd(t.RType(text)) + "/" + PToStd(t.RStatus(text));
    });
    return type;
  }
  static double PaidOf(uint32_t sequence) {
    double paid = 0;
    ReadTransaction(sequence, [&](CTransaction& t) { paid = t.RAmtPaid(); });
    return paid;
  }
  static double Line(const std::vector<LineSeen>& lines, const std::string& account, bool debit) {
    double sum = 0;
    for (const LineSeen& line : lines)
      if (line.account == account) sum += debit ? line.debit : line.credit;
    return sum;
  }

  TrnEntryHooks savedHooks;
};

TEST_F(TrnPayTest, AReceiptPaysTwoInvoicesOneWrittenOffAndIsPostedDescribedByTheirReferences) {
  const uint32_t a = AddPostedInvoice({"A1", "ACME", "1100", 60});
  const uint32_t b = AddPostedInvoice({"B1", "ACME", "1100", 100, 13.04});
  ASSERT_TRUE(a && b);
  Str255 text;
  StdToP("6900", text);
  WriteTransText(tTransSettingId::kDIWriteOff, text);
  TypePayment("CR", "ACME", "1000", 155, {{"A1", 60, 0}, {"B1", 95, fTrans_WrittenOff}});
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(Told(), "");

  const uint32_t receipt = FindByReference(reference);
  ASSERT_NE(receipt, 0u);
  ReadTransaction(receipt, [](CTransaction& t) {
    Str255 text;
    EXPECT_EQ(PToStd(t.RType(text)), "CRD");
    EXPECT_TRUE(t.IsPosted());
    EXPECT_EQ(PToStd(t.RContra(text)), "1000");
    EXPECT_EQ(PToStd(t.RDescription(text)), "A1, B1");
    EXPECT_DOUBLE_EQ(t.RGross(), 155);
  });
  const std::vector<LineSeen> lines = LinesOf(receipt);
  EXPECT_DOUBLE_EQ(Line(lines, "1000-", true), 155);
  EXPECT_DOUBLE_EQ(Line(lines, "1100-", false), 155);
  EXPECT_EQ(TypeOf(a), "DIC/P");
  EXPECT_EQ(TypeOf(b), "DIC/P");
  EXPECT_DOUBLE_EQ(PaidOf(b), 100);
  // The written-off rest is a credit note of its own, paid by the receipt.
  const std::vector<tPaymentLink> links = PaymentsByCash(int32_t(receipt));
  ASSERT_EQ(links.size(), 3u);
  double noted = 0;
  for (const tPaymentLink& link : links)
    if (link.invoice != int32_t(a) && link.invoice != int32_t(b)) noted = link.amount;
  EXPECT_DOUBLE_EQ(noted, -5);
  EXPECT_EQ(form->invoiceList->GetNumItems(), 0);
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnPayTest, AForeignReceiptIntoAHomeBankClearsThroughItsCurrencysBank) {
  const uint32_t invoice = AddPostedInvoice({"E1", "EURO", "1150", 200, 0, false, "EUR", 2.5});
  ASSERT_NE(invoice, 0u);
  TypePayment("CR", "EURO", "1000", 200, {{"E1", 200, 0}});
  const std::string reference = PToStd(form->reservedRef);
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(Told(), "");

  const uint32_t receipt = FindByReference(reference);
  ASSERT_NE(receipt, 0u);
  int32_t transfer = 0;
  ReadTransaction(receipt, [&](CTransaction& t) {
    Str255 text;
    EXPECT_EQ(PToStd(t.RCurrency(text)), "EUR");
    EXPECT_EQ(PToStd(t.RContra(text)), "1050");  // booked where the euros arrive
    EXPECT_TRUE(t.IsPosted());
    transfer = t.GetLong(kTransCurrencyTransferSeq);
  });
  const std::vector<LineSeen> lines = LinesOf(receipt);
  EXPECT_DOUBLE_EQ(Line(lines, "1050-", true), 200);
  EXPECT_DOUBLE_EQ(Line(lines, "1150-", false), 200);
  EXPECT_DOUBLE_EQ(Line(lines, "4900-", false), 20);  // 200 / 2.0 - 200 / 2.5 realised
  EXPECT_DOUBLE_EQ(Line(lines, "4950-", true), 20);
  EXPECT_EQ(TypeOf(invoice), "DIC/P");

  // The euros move on into the home bank at the period's rate.
  ASSERT_GT(transfer, 0);
  ReadTransaction(uint32_t(transfer), [&](CTransaction& t) {
    Str255 text;
    EXPECT_TRUE(t.IsPosted());
    EXPECT_EQ(PToStd(t.RContra(text)), "1050");
    EXPECT_EQ(PToStd(t.RDescription(text)), "Cleared invoice payment");
    EXPECT_EQ(PToStd(t.ROurRef(text)), reference);
    EXPECT_DOUBLE_EQ(t.RGross(), 200);
  });
  EXPECT_DOUBLE_EQ(Line(LinesOf(uint32_t(transfer)), "1000-", true), 100);
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnPayTest, ASuppliersOverpaymentIsKeptOnTheSuspenseAccountTheWindowConfirms) {
  const uint32_t invoice = AddPostedInvoice({"S1", "SUPP", "2100", 80, 0, true});
  ASSERT_NE(invoice, 0u);
  int asked = 0;
  std::string excess;
  gTrnEntryHooks.confirmCreditorOverpayment = [&](CTrnForm*, std::string& account) {
    ++asked;
    Str255 p0, p1, p2, p3;
    GetParamText(p0, p1, p2, p3);
    excess = PToStd(p0);
    account = "6960";
    return true;
  };
  TypePayment("CP", "SUPP", "1000", 100, {{"S1", 80, 0}});
  form->SetFieldString(kOurRef, "CHQ77");
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(Told(), "");
  EXPECT_EQ(asked, 1);
  EXPECT_NE(excess.find("20"), std::string::npos) << excess;

  const uint32_t payment = FindByReference("CHQ77");
  ASSERT_NE(payment, 0u);
  EXPECT_EQ(TypeOf(payment), "CPC/P");
  EXPECT_EQ(TypeOf(invoice), "CIC/P");
  // The pair: a debit note of 20 on the suspense account, paid by the payment, and its
  // opposite left owing to the supplier.
  const std::vector<tPaymentLink> links = PaymentsByCash(int32_t(payment));
  ASSERT_EQ(links.size(), 2u);
  const uint32_t pair = uint32_t(links[0].invoice == int32_t(invoice) ? links[1].invoice : links[0].invoice);
  ReadTransaction(pair, [](CTransaction& t) {
    Str255 text;
    EXPECT_EQ(PToStd(t.RDescription(text)), "Overpayment ref CHQ77");
    EXPECT_DOUBLE_EQ(t.RGross(), 20);
    EXPECT_DOUBLE_EQ(t.RAmtPaid(), 20);
  });
  EXPECT_DOUBLE_EQ(Line(LinesOf(pair), "6960-", true), 20);
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(TrnPayTest, ARefusalLeavesTheDocumentAndTheWindowAsTypedAndIsToldOnce) {
  AddPostedInvoice({"A1", "ACME", "1100", 60});
  AddPostedInvoice({"S1", "SUPP", "2100", 80, 0, true});
  AddPostedInvoice({"E1", "EURO", "1150", 200, 0, false, "EUR", 2.5});
  const uint32_t unrated = AddPostedInvoice({"E2", "EURO", "1150", 50, 0, false, "EUR", 2.5});
  // Booked elsewhere without a rate: it cannot be valued when paid.
  ChangeTransaction(unrated, [](CTransaction* t) { t->WExchangeRate(0); });
  struct Case {
    const char* what;
    const char* type;
    const char* name;
    const char* bank;
    double gross;
    std::vector<std::tuple<std::string, double, int32_t>> paid;
    const char* told;     // the start of the one alert or tip
    int answer = 0;       // to a question
  };
  const std::vector<Case> cases = {
      {"more allocated than received", "CR", "ACME", "1000", 50, {{"A1", 60, 0}},
       "The amount allocated to invoices is more than the cheque amount."},
      {"a receipt's overpayment the user takes back", "CR", "ACME", "1000", 80, {{"A1", 60, 0}},
       "Receipt amount exceeds amounts allocated to invoices", 1},
      {"a foreign overpayment", "CR", "EURO", "1050", 250, {{"E1", 200, 0}},
       "Receipt amount exceeds amounts allocated to invoices"},
      {"a supplier's overpayment without its window", "CP", "SUPP", "1000", 100, {{"S1", 80, 0}},
       "Payment amount exceeds amounts allocated to invoices"},
      {"a negative payment", "CP", "SUPP", "1000", -10, {}, "tip: Cannot make negative payments on invoices"},
      {"a write-off without an account", "CR", "ACME", "1000", 50, {{"A1", 50, fTrans_WrittenOff}},
       "The write-off account cannot be used"},
      {"an invoice without a rate, found after the receipt was written", "CR", "EURO", "1050", 50,
       {{"E2", 50, 0}}, "The receipt was not saved."},
  };
  const std::string before = TablesDigest(kReceiptTables);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::HeadlessAlerts::Instance().Reset();
    Tips().clear();
    TypePayment(c.type, c.name, c.bank, c.gross, c.paid);
    form->SetFieldString(kDescription, "typed");
    const std::string reference = form->GetFieldString(kOurRef);
    const int32_t listed = form->invoiceList->GetNumItems();
    if (c.answer) platform::HeadlessAlerts::Instance().QueueAnswer(c.answer);
    EXPECT_FALSE(Accept(form));
    const std::string told = Told();
    EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_TRUE(TablesDigest(kReceiptTables) == before) << "the document changed";
    EXPECT_EQ(form->GetFieldString(kDescription), "typed");
    EXPECT_EQ(form->GetFieldString(kOurRef), reference);
    EXPECT_DOUBLE_EQ(form->GetFloat(kGross), c.gross);
    EXPECT_TRUE(form->payingInvoices);
    EXPECT_EQ(form->invoiceList->GetNumItems(), listed);
    EXPECT_TRUE(form->record->IsNew());
    CloseForm();
  }
  EXPECT_EQ(Joined(BookFaults()), "");
}

// A receipt not yet posted that already paid its invoices (kept so by another program)
// shows them as paid; saving a change to it pays nothing a second time.
TEST_F(TrnPayTest, AReceiptShowingWhatItPaidPaysNothingAgainWhenSaved) {
  const uint32_t invoice = AddPostedInvoice({"A1", "ACME", "1100", 60});
  const uint32_t receipt = Make("CR", [](CTransaction* t) {
    Str255 p;
    StdToP("CRD", p);
    t->WType(p);
    StdToP("ACME", p);
    t->WDebtorCreditor(p);
    t->WGross(60);
  });
  AddRecord<CPayment>(kPaymentsFile, [&](CPayment& payment) {
    payment.WInvoice(int32_t(invoice));
    payment.WCash(int32_t(receipt));
    payment.WDate(CurrentDate());
    payment.WGross(60);
  });
  ChangeTransaction(invoice, [](CTransaction* t) { t->WAmtPaid(60); });
  ASSERT_NE(OpenExisting(receipt), nullptr);
  ASSERT_TRUE(form->payingInvoices);
  ASSERT_TRUE(form->invoiceListReadOnly);
  form->SetFieldString(kDescription, "changed");
  form->fieldTouched[3] = true;
  ASSERT_TRUE(Accept(form)) << Told();
  EXPECT_EQ(PaymentsByCash(int32_t(receipt)).size(), 1u);
  EXPECT_DOUBLE_EQ(PaidOf(invoice), 60);
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
}

TEST_F(TrnPayTest, AnInvoicesDepositIsReceiptedAgainstItOnceItIsPosted) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_TRUE(form->GetPane(kDeposit)->IsVisible());
  TypeInvoice(form, "ACME", "", 2);  // 10 + 20
  form->SetCheck(kDeposit, true);
  const std::string reference = PToStd(form->reservedRef);
  ScriptedRunLoop loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  loop.steps.push_back([] { AnswerDepositWindow(12); });
  const bool accepted = Accept(form);
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  EXPECT_EQ(Told(), "");
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(loop.steps.empty()) << "the deposit window did not open";
  EXPECT_EQ(CDepositForm::atomic, 0);

  const uint32_t invoice = FindByReference(reference);
  const uint32_t receipt = FindByReference("R000100");
  ASSERT_TRUE(invoice && receipt);
  EXPECT_EQ(TypeOf(invoice), "DII/P");
  EXPECT_DOUBLE_EQ(PaidOf(invoice), 12);
  ReadTransaction(receipt, [&](CTransaction& t) {
    Str255 text;
    EXPECT_EQ(PToStd(t.RType(text)), "CRD");
    EXPECT_TRUE(t.IsPosted());
    EXPECT_TRUE(t.RFlags() & fTrans_IsDeposit);
    EXPECT_EQ(PToStd(t.RDescription(text)), reference);
    EXPECT_DOUBLE_EQ(t.RGross(), 12);
  });
  const std::vector<tPaymentLink> links = PaymentsByCash(int32_t(receipt));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].invoice, int32_t(invoice));
  EXPECT_EQ(Joined(PaidAmountFaults()), "");
  EXPECT_EQ(Joined(BookFaults()), "");
}

}  // namespace
}  // namespace qs_test
