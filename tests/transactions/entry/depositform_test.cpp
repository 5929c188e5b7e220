// The deposit window opened headless over a real document on a sales order, a purchase
// order and a sales invoice, as the entry window's save opens it: what it offers, when OK
// is enabled, the number it reserves, and the deposit it writes and posts inside the
// abortable transaction that the caller ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/alertchore.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "helpers/trnsavefill.h"
#include "schema/schema.h"
#include "transactions/entry/depositform.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {
namespace {

class DepositFormTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallDepositForm();
    platform::HeadlessAlerts::Instance().Reset();
    BookOptions options;
    options.transactions = 0;
    options.names = 2;
    GenerateBook(options);
    // The deposit accounts carry 15 % tax: the lines hold the net, the bank line the gross.
    AddTaxCode15();
    SetAccountTaxCode("4000", "T15");
    SetAccountTaxCode("6000", "T15");
    Str255 text;
    AddDepositProduct("DEP", CDepositSold | CDepositBought, "4000");
    AddDepositProduct("BOLT", CDepositSold | CDepositBought | CProduct::kStocked, "4000");
    AddDepositProduct("BUYONLY", CDepositBought, "6000");
    AddDepositProduct("GHOST", CDepositSold, "4999");  // no such account
    StdToP("DEP", text);
    WriteTransText(tTransSettingId::kSODepositProduct, text);
    WriteTransText(tTransSettingId::kPODepositProduct, text);
    StdToP("1000", text);
    WriteTransText(tTransSettingId::kBankForReceipts, text);
    StdToP("R000100", text);
    ASSERT_TRUE(NumberService::ChangeSequence(kCR, text, text));
  }
  void TearDown() override {
    CloseForm();
    CDepositForm::AbortAtomic();
    if (source) DisposeSource();
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  static constexpr int32_t CDepositBought = 0x2, CDepositSold = 0x4;

  static void AddDepositProduct(const char* code, int32_t flags, const char* account) {
    AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      Str255 text;
      StdToP(code, text);
      product.WCode(text);
      product.SetFlags(flags, flags);
      StdToP(account, text);
      product.WSalesAcct(text);
      product.WCOGSAcct(text);
    });
  }

  static std::string LastAlert() {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return shown.empty() ? "" : shown.back().messageText + "|" + shown.back().informativeText;
  }

  // An order or invoice of 100 with 30 paid and 20 already deposited.
  uint32_t MakeSource(const char* type, const char* name) {
    const uint32_t sequence = Make(type, [&](CTransaction* trans) {
      Str255 text;
      StdToP(name, text);
      trans->WDebtorCreditor(text);
      trans->WGross(100);
      trans->WPayAmount(30);
      trans->WOrderDeposit(20);
    });
    sourceSelection = SelectedTransaction(sequence);
    source = new CTransaction;
    source->IRecord(sourceSelection);
    source->Read();
    return sequence;
  }
  void DisposeSource() {
    source->Dispose();
    sourceSelection->Dispose();
    source = nullptr;
  }

  CDepositForm* Open(const char* type, const char* name = "D0") {
    MakeSource(type, name);
    form = dynamic_cast<CDepositForm*>(new_by_form(CDepositForm::kForm));
    if (!form) return nullptr;
    DetectDisposal(form);
    if (!form->IForm(CDepositForm::kForm, source, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  CXEditText* Amount() { return dynamic_cast<CXEditText*>(form->GetPane(CDepositForm::kAmount)); }
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  int32_t InteriorHeight() {
    LongRect interior;
    form->window->GetInterior(interior);
    return interior.bottom - interior.top;
  }
  int32_t InteriorWidth() {
    LongRect interior;
    form->window->GetInterior(interior);
    return interior.right - interior.left;
  }
  std::vector<std::string> LayoutFaults() {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CDepositForm::kForm);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(*form, formTemplate));
  }
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kNameFile, kAccountFile});
  }
  static CDetail* FirstLine(uint32_t sequence, CSubFile* lines) {
    lines->ReadSubRecords(sequence);
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
      if (line && !line->TestFlags(fDetail_system)) return line;
    }
    return nullptr;
  }

  // What the deposit's bank line (on 1000) comes to, debits less credits.
  static double BankLine(uint32_t sequence, CSubFile* lines) {
    lines->ReadSubRecords(sequence);
    double amount = 0;
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
      Str255 account;
      if (line) line->RAccount(account);
      if (line && PToStd(account) == "1000") amount += line->RDebit() - line->RCredit();
    }
    return amount;
  }

  CDepositForm* form = nullptr;
  CTransaction* source = nullptr;
  CSelection* sourceSelection = nullptr;
};

TEST_F(DepositFormTest, TheTemplatePassesTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CDepositForm::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
}

// Each kind of transaction: what is left to pay, the range the amount takes, the order
// part, the words of a purchase, and the invoice's window cut below the order part.
TEST_F(DepositFormTest, SetupOffersWhatIsLeftInTheRangeOfItsKind) {
  struct Case {
    const char* type;
    const char* name;
    double low, high;
    bool orderPart, bankText;
    const char* title;
    const char* referenceLabel;
    int32_t height;
  };
  const Case cases[] = {
      {"SO", "D0", -50, 50, true, true, "Lodge Deposit", "Receipt No:", 398},
      {"PO", "C0", -50, 50, true, false, "Pay Deposit", "Payment Ref:", 398},
      {"DI", "D0", 0.01, 50, false, true, "Lodge Deposit", "Receipt No:", 252 + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(Open(c.type, c.name), nullptr);
    EXPECT_DOUBLE_EQ(form->GetFloat(CDepositForm::kAmount), 50);
    EXPECT_DOUBLE_EQ(Amount()->minimum, c.low);
    EXPECT_DOUBLE_EQ(Amount()->maximum, c.high);
    for (int16_t item : {15, 16, 17, 18, 19, 20, 21}) EXPECT_EQ(Shown(item), c.orderPart) << item;
    EXPECT_EQ(Shown(CDepositForm::kBankText), c.bankText);
    Str255 title;
    form->window->GetTitle(title);
    EXPECT_EQ(PToStd(title), c.title);
    EXPECT_EQ(form->GetFieldString(CDepositForm::kReferenceLabel), c.referenceLabel);
    EXPECT_EQ(InteriorHeight(), c.height);
    EXPECT_EQ(InteriorWidth(), 460);
    EXPECT_EQ(LayoutFaults(), std::vector<std::string>{});
    if (c.orderPart) {
      EXPECT_EQ(form->GetFieldString(CDepositForm::kProduct), "DEP");
      EXPECT_NE(form->GetDate(CDepositForm::kDate), 0);
    }
    EXPECT_FALSE(form->GetFieldString(CDepositForm::kReference).empty());
    // No payer's details dialog is installed here.
    EXPECT_FALSE(form->GetPane(CDepositForm::kBankDetails)->IsEnabled());
    CloseForm();
    DisposeSource();
  }
}

// OK is enabled exactly when the product is a sold (bought) item that is not stocked and
// the amount is not zero.
TEST_F(DepositFormTest, OkNeedsANonStockProductOfTheRightSideAndAnAmount) {
  struct Case {
    const char* type;
    const char* name;
    const char* product;
    double amount;
    bool ok;
  };
  const Case cases[] = {
      {"SO", "D0", "DEP", 50, true},      {"SO", "D0", "BOLT", 50, false}, {"SO", "D0", "BUYONLY", 50, false},
      {"PO", "C0", "BUYONLY", 50, true},  {"SO", "D0", "NONE", 50, false}, {"SO", "D0", "DEP", 0, false},
      {"SO", "D0", "DEP", -10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.product + " " + std::to_string(c.amount));
    ASSERT_NE(Open(c.type, c.name), nullptr);
    form->SetFieldString(CDepositForm::kProduct, c.product);
    form->SetFloat(CDepositForm::kAmount, c.amount);
    form->ValidityCheck();
    EXPECT_EQ(form->valid != 0, c.ok);
    EXPECT_EQ(form->GetPane(CDepositForm::kOK)->IsEnabled(), c.ok);
    CloseForm();
    DisposeSource();
  }
}

// A deposit date past the current period is brought back to the period's end, and the
// period pop-up follows the date.
TEST_F(DepositFormTest, ADateBeyondTheCurrentPeriodBecomesItsEnd) {
  ASSERT_NE(Open("SO"), nullptr);
  const tPeriod current = gPeriods.CurrentPeriod();
  const tDate end = gPeriods.REndDate(current);
  form->SelectMenuItem(CDepositForm::kPeriod, 1);
  form->SetDate(CDepositForm::kDate, int32_t(end + 40 * 86400));
  dynamic_cast<CXEditText*>(form->GetPane(CDepositForm::kDate))->SetChanged(true);
  EXPECT_TRUE(form->ExitTextField(CDepositForm::kDate));
  EXPECT_EQ(tDate(form->GetDate(CDepositForm::kDate)), end);
  EXPECT_EQ(UnlockedPerDecode(form->SelectedMenuItem(CDepositForm::kPeriod)), current);
}

// The receipt number the window drew goes back when the deposit is cancelled or taken back,
// whatever was typed over it: a typed reference is no number of the series, and handed back
// it would be offered to the next receipt while the drawn number was lost.
TEST_F(DepositFormTest, CancelOrATakenBackDepositGivesTheDrawnReceiptNumberBack) {
  struct Case {
    const char* what;
    const char* typed;  // over the offered number; null: left as offered
    bool cancel;        // else OK, and the deposit does not post
  };
  const Case cases[] = {
      {"cancelled as offered", nullptr, true},
      {"cancelled, typed over", "MYREF", true},
      {"not posted, typed over", "MYREF", false},
  };
  ASSERT_NE(Open("SO"), nullptr);
  const std::string first = form->GetFieldString(CDepositForm::kReference);
  ASSERT_FALSE(first.empty());
  form->HitCancel();
  CloseForm();
  DisposeSource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Open("SO"), nullptr);
    EXPECT_EQ(form->GetFieldString(CDepositForm::kReference), first);
    if (c.typed) form->SetFieldString(CDepositForm::kReference, c.typed);
    if (c.cancel) {
      form->HitCancel();
    } else {
      form->SetFieldString(CDepositForm::kProduct, "GHOST");
      form->HitDefault();
    }
    EXPECT_TRUE(Disposed(form));
    CloseForm();
    DisposeSource();
    EXPECT_EQ(CDepositForm::atomic, 0);
    EXPECT_EQ(NumberService::RefNumStackSize(), 0);
  }
  ASSERT_NE(Open("SO"), nullptr);
  EXPECT_EQ(form->GetFieldString(CDepositForm::kReference), first);
}

// A deposit of -10 is a receipt line of quantity -1, posted, counted on the order and left
// inside the abortable transaction: the caller's abort takes it all back, its commit keeps it.
TEST_F(DepositFormTest, OkLodgesAPostedDepositThatTheCallerCommitsOrAborts) {
  std::string takenBack;
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "abort");
    ASSERT_NE(Open("SO"), nullptr);
    const std::string before = Digest();
    const std::string reference = form->GetFieldString(CDepositForm::kReference);
    // The aborted deposit's number was given back for the next one.
    if (commit) EXPECT_EQ(reference, takenBack);
    form->SetFloat(CDepositForm::kAmount, -10);
    form->HitDefault();
    ASSERT_TRUE(Disposed(form));
    CloseForm();
    ASSERT_NE(CDepositForm::atomic, 0) << LastAlert();
    const uint32_t deposit = uint32_t(CDepositForm::outDepositSeq);
    ASSERT_NE(deposit, 0u);
    EXPECT_DOUBLE_EQ(source->ROrderDeposit(), 10);

    CSelection* found = SelectedTransaction(deposit);
    ASSERT_EQ(found->RecordsInSelection(), 1);
    auto* record = new CTransaction;
    record->IRecord(found);
    record->Read();
    Str255 text;
    EXPECT_TRUE(record->IsPosted());
    EXPECT_EQ(PToStd(record->ROurRef(text)), reference);
    EXPECT_EQ(record->RShortType(), TwoLetterCode("CR"));
    EXPECT_EQ(record->RFlags() & ~fTrans_IsNewStyleSalesTax, fTrans_IsDeposit);  // the system lines mark the tax style
    EXPECT_DOUBLE_EQ(record->RGross(), -10);
    EXPECT_EQ(PToStd(record->RContra(text)), "1000");
    EXPECT_EQ(PToStd(record->RDebtorCreditor(text)), "D0");
    record->Dispose();
    found->Dispose();
    CSelection* lineSelection = CSelection::New(kDetailFile, "lines");
    auto* lines = new CSubFile;
    lines->ISubFile(lineSelection, kDetailFile);
    CDetail* line = FirstLine(deposit, lines);
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->RStockQty(), -1);
    EXPECT_NEAR(line->RCredit(), -8.70, 1e-9);
    EXPECT_NEAR(line->RTax(), -1.30, 1e-9);
    line->RStockCode(text);
    EXPECT_EQ(PToStd(text), "DEP");
    EXPECT_NEAR(BankLine(deposit, lines), -10, 1e-9);
    lines->DisposeAll();
    lineSelection->Dispose();

    if (commit) {
      ChangeTransaction(deposit, [&](CTransaction* trans) { trans->SetLong(kTransOriginatingOrderSeq, int32_t(sourceSelection->SequenceNumber())); });
      CDepositForm::CommitAtomic();
      EXPECT_NE(Digest(), before);
      CSelection* kept = SelectedTransaction(deposit);
      EXPECT_EQ(kept->RecordsInSelection(), 1);
      kept->Dispose();
    } else {
      EXPECT_TRUE(CDepositForm::AbortAtomic());
      EXPECT_EQ(Digest(), before);
      takenBack = reference;
    }
    EXPECT_EQ(CDepositForm::atomic, 0);
    DisposeSource();
  }
}

// The Bank Details button edits the payer's details the deposit records: what the dialog
// gave shows beside it and reaches the lodged receipt.
TEST_F(DepositFormTest, BankDetailsEditThePayersDetailsTheDepositRecords) {
  const auto kept = gTrnEntryHooks.editReceiptDetails;
  std::string askedFor;
  gTrnEntryHooks.editReceiptDetails = [&](CTrnForm*, TrnReceiptDetails& details) {
    askedFor = details.nameCode;
    details.bank = "ANZ";
    details.branch = "Queen St";
    details.account = "12-3456";
    details.theirRef = "DEP-77";
    return true;
  };
  ASSERT_NE(Open("SO"), nullptr);
  EXPECT_TRUE(form->GetPane(CDepositForm::kBankDetails)->IsEnabled());
  form->ItemHit(CDepositForm::kBankDetails);
  EXPECT_EQ(askedFor, "D0");
  EXPECT_EQ(form->GetFieldString(CDepositForm::kBankText), "ANZ, Queen St, 12-3456");
  form->SetFloat(CDepositForm::kAmount, -10);
  form->HitDefault();
  gTrnEntryHooks.editReceiptDetails = kept;
  ASSERT_TRUE(Disposed(form));
  CloseForm();
  const uint32_t deposit = uint32_t(CDepositForm::outDepositSeq);
  ASSERT_NE(deposit, 0u) << LastAlert();
  bool read = false;
  ReadTransaction(deposit, [&](CTransaction& record) {
    read = true;
    Str255 text;
    EXPECT_EQ(PToStd(record.RTheirRef(text)), "DEP-77");
    record.Fetch(kTransSpecialBank, text);
    EXPECT_EQ(PToStd(text), "ANZ");
    record.Fetch(kTransSpecialAccount, text);
    EXPECT_EQ(PToStd(text), "12-3456");
  });
  EXPECT_TRUE(read) << "no deposit lodged";
  EXPECT_TRUE(CDepositForm::AbortAtomic());
  DisposeSource();
}

// A purchase order's deposit is a posted payment debiting the product's cost account.
TEST_F(DepositFormTest, APurchaseOrderPaysItsDepositFromTheCostAccount) {
  ASSERT_NE(Open("PO", "C0"), nullptr);
  form->SetFieldString(CDepositForm::kProduct, "BUYONLY");
  form->SetFloat(CDepositForm::kAmount, 25);
  form->HitDefault();
  ASSERT_TRUE(Disposed(form));
  CloseForm();
  const uint32_t deposit = uint32_t(CDepositForm::outDepositSeq);
  ASSERT_NE(deposit, 0u) << LastAlert();
  CDepositForm::CommitAtomic();
  EXPECT_DOUBLE_EQ(source->ROrderDeposit(), 45);
  CSelection* found = SelectedTransaction(deposit);
  auto* record = new CTransaction;
  record->IRecord(found);
  record->Read();
  Str255 text;
  EXPECT_TRUE(record->IsPosted());
  EXPECT_EQ(record->RShortType(), TwoLetterCode("CP"));
  EXPECT_EQ(PToStd(record->RDebtorCreditor(text)), "C0");
  record->Dispose();
  found->Dispose();
  CSelection* lineSelection = CSelection::New(kDetailFile, "lines");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  CDetail* line = FirstLine(deposit, lines);
  ASSERT_NE(line, nullptr);
  line->RAccount(text);
  EXPECT_EQ(PToStd(text), "6000");
  EXPECT_NEAR(line->RDebit(), 21.74, 1e-9);
  EXPECT_NEAR(line->RCostPrice(), 21.74, 1e-9);
  EXPECT_DOUBLE_EQ(line->RStockQty(), 1);
  EXPECT_NEAR(BankLine(deposit, lines), -25, 1e-9);  // paid out
  lines->DisposeAll();
  lineSelection->Dispose();
  // The product chosen becomes the next purchase order deposit's default.
  ReadTransText(tTransSettingId::kPODepositProduct, text);
  EXPECT_EQ(PToStd(text), "BUYONLY");
}

// A deposit that posting refuses is taken back whole, the order's deposit total untouched,
// and the user is told.
TEST_F(DepositFormTest, ADepositThatDoesNotPostIsTakenBack) {
  ASSERT_NE(Open("SO"), nullptr);
  form->SetFieldString(CDepositForm::kProduct, "GHOST");
  const std::string before = Digest();
  const uint16_t alerts = CAlertChore::sequence.load();
  form->HitDefault();
  EXPECT_TRUE(Disposed(form));
  EXPECT_EQ(CDepositForm::atomic, 0);
  EXPECT_EQ(CDepositForm::outDepositSeq, 0);
  EXPECT_EQ(Digest(), before);
  EXPECT_DOUBLE_EQ(source->ROrderDeposit(), 20);
  EXPECT_NE(CAlertChore::sequence.load(), alerts);
}

// An invoice's deposit receipt that the posting routine refuses (here the invoice is not
// posted yet, so there is nothing to pay) writes nothing and keeps the window open with its
// number, the reason told once.
TEST_F(DepositFormTest, ARefusedInvoiceDepositWritesNothingAndKeepsTheWindow) {
  ASSERT_NE(Open("DI"), nullptr);
  const std::string reference = form->GetFieldString(CDepositForm::kReference);
  const std::string before = TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kNameFile, kPaymentsFile});
  form->SetFloat(CDepositForm::kAmount, 15);
  form->HitDefault();
  EXPECT_FALSE(Disposed(form));
  EXPECT_EQ(CDepositForm::atomic, 0);
  EXPECT_TRUE(TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kNameFile, kPaymentsFile}) == before);
  EXPECT_EQ(form->GetFieldString(CDepositForm::kReference), reference);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Deposit could not be lodged");
  // Cancelled, the number it held goes back for the next receipt.
  form->HitCancel();
  CloseForm();
  DisposeSource();
  ASSERT_NE(Open("DI"), nullptr);
  EXPECT_EQ(form->GetFieldString(CDepositForm::kReference), reference);
}

// A "*" tax code on the product's account stops the deposit before anything is written and
// keeps the window open.
TEST_F(DepositFormTest, AStarTaxCodeStopsTheDepositBeforeAnyWrite) {
  SetAccountTaxCode("4000", "*");
  ASSERT_NE(Open("SO"), nullptr);
  const std::string before = Digest();
  form->HitDefault();
  EXPECT_FALSE(Disposed(form));
  EXPECT_EQ(CDepositForm::atomic, 0);
  EXPECT_EQ(CDepositForm::outDepositSeq, 0);
  EXPECT_EQ(Digest(), before);
  EXPECT_DOUBLE_EQ(source->ROrderDeposit(), 20);
  EXPECT_NE(LastAlert().find("The account “4000” has a “*” tax code."), std::string::npos) << LastAlert();
}

}  // namespace
}  // namespace qs_test
